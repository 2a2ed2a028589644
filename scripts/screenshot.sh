#!/usr/bin/env bash
# A screenshot of the main window as a person sees it: the tool under Xvfb with a simulated
# module attached. Usage: scripts/screenshot.sh [out.png]   (default build/run/screenshot.png)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
. scripts/demo.sh

out=${1:-build/run/screenshot.png}
need_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${LOOK_PACKAGES[@]}"
BUILD=${BUILD:-build/run}
configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
start_demo_module

mkdir -p "$(dirname "$out")"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$DEMO/display" 2>/dev/null &
xvfb=$!
at_exit "kill $xvfb"
for _ in $(seq 50); do [ -s "$DEMO/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$DEMO/display")"

"$BUILD/app/kt84v-tool" &
tool=$!
at_exit "kill $tool"
window=""
for _ in $(seq 100); do
    window=$(xwininfo -root -tree | awk '/"KT84-V/ { print $1; exit }')
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "The window did not appear." >&2; exit 1; }
sleep 1  # let it paint
import -window "$window" "$out"
echo "Screenshot of the main window: $out"
