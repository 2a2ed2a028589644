#!/usr/bin/env bash
# Renders the icon's PNG sizes from kt84v-tool.svg, and the Windows .ico of them all; needs
# librsvg2-bin and imagemagick.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" --format png --output "icons/$size.png" kt84v-tool.svg
done
cp icons/256.png ../app/resources/icon.png
convert icons/{16,32,48,64,128,256}.png icons/kt84v-tool.ico
echo "icons written"
