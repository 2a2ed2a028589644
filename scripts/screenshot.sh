#!/usr/bin/env bash
# Pictures of the tool as a person sees it, under Xvfb with a simulated module attached: the
# splash screen, the main window, the main window after a search (Ctrl+F), and the monitor
# (Ctrl+T) after 40 s in which CH2's sensor was open for the middle 10 s; and the first page of a
# test report that kt84v-ctl made of a livelier module (noise and drift), as a reader shows it.
# Usage: scripts/screenshot.sh [folder]   (default build/run/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
. scripts/demo.sh
. scripts/xvfb.sh

out=${1:-build/run/screenshots}
need_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${LOOK_PACKAGES[@]}"
BUILD=${BUILD:-build/run}
build_programs "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
reset_demo
start_demo_module
mkdir -p "$out"

start_xvfb "$DEMO"

"$BUILD/app/kt84v-tool" &
first=$!
at_exit "kill $first 2>/dev/null"
splash=$(find_window "$SPLASH_WINDOW")
sleep 0.3  # let it paint
import -window "$splash" "$out/splash.png"

main=$(find_window "$MAIN_WINDOW")
sleep 1
import -window "$main" "$out/main.png"

# Without a window manager nothing gives the window the keyboard: it is given here.
xdotool windowfocus --sync "$main"
xdotool key ctrl+f
sleep 15  # the search walks COM1 to the module's port
import -window "$main" "$out/search.png"

kill "$first"
wait "$first" 2>/dev/null || true
start_tool_port_open
main=$(find_window "$MAIN_WINDOW")
xdotool windowfocus --sync "$main"
xdotool key ctrl+t
monitor=$(find_window "$MONITOR_WINDOW")
sleep 15
echo "open 2" >"$DEMO_COMMANDS"
sleep 10
echo "close 2" >"$DEMO_COMMANDS"
sleep 15
import -window "$monitor" "$out/monitor.png"

"$BUILD/sim/kt84v-sim" --noise 0.05 --drift 0.5 --ch2 18.4 --com 9 >"$DEMO/report-sim.out" </dev/null &
report_sim=$!
at_exit "kill $report_sim 2>/dev/null"
for _ in $(seq 50); do [ -s "$DEMO/report-sim.out" ] && break; sleep 0.1; done
"$BUILD/ctl/kt84v-ctl" --port COM9 report --out "$out/report.pdf" --count 60 --interval 0.5 \
    --by "李工" --comment "冰水浴, 探头 No. 4711"
pdftoppm -png -r 80 -f 1 -l 1 -singlefile "$out/report.pdf" "$out/report"
echo "Screenshots in $out: splash.png, main.png, search.png, monitor.png, report.png"
