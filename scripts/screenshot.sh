#!/usr/bin/env bash
# Pictures of the tool as a person sees it, under Xvfb with a simulated module attached: the
# splash screen, the main window, and the main window after a search (Ctrl+F).
# Usage: scripts/screenshot.sh [folder]   (default build/run/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
. scripts/demo.sh

out=${1:-build/run/screenshots}
need_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${LOOK_PACKAGES[@]}"
BUILD=${BUILD:-build/run}
configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
start_demo_module
mkdir -p "$out"

Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$DEMO/display" 2>/dev/null &
at_exit "kill $!"
for _ in $(seq 50); do [ -s "$DEMO/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$DEMO/display")"

# find_window PATTERN: the id of the first window whose line in the tree matches PATTERN.
find_window() {
    local id=""
    for _ in $(seq 100); do
        id=$(xwininfo -root -tree | awk -v p="$1" '$0 ~ p { print $1; exit }')
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.05
    done
    echo "No window matching $1 appeared." >&2
    return 1
}

"$BUILD/app/kt84v-tool" &
at_exit "kill $!"
splash=$(find_window ' 801x712\+')
sleep 0.3  # let it paint
import -window "$splash" "$out/splash.png"

main=$(find_window '"KT84-V')
sleep 1
import -window "$main" "$out/main.png"

# Without a window manager nothing gives the window the keyboard: it is given here.
xdotool windowfocus --sync "$main"
xdotool key ctrl+f
sleep 15  # the search walks COM1 to the module's port
import -window "$main" "$out/search.png"
echo "Screenshots in $out: splash.png, main.png, search.png"
