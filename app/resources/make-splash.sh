#!/usr/bin/env bash
# Renders the splash picture (800 x 641) from splash.svg; needs librsvg2-bin and fonts-noto-cjk.
set -euo pipefail
cd "$(dirname "$0")"
rsvg-convert --width 800 --height 641 --format png --output splash.png splash.svg
echo "splash.png written"
