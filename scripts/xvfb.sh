# Shared by the scripts that look at the tool as a person would: a virtual display, and the
# windows on it. Needs the LOOK_PACKAGES of common.sh.

# start_xvfb DIR: starts Xvfb, exports DISPLAY; DIR holds its display number.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$1/display" 2>/dev/null &
    at_exit "kill $!"
    local _
    for _ in $(seq 50); do [ -s "$1/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$1/display")"
}

# find_window PATTERN: the id of the first window whose line in the window tree matches.
find_window() {
    local id="" _
    for _ in $(seq 200); do
        id=$(xwininfo -root -tree | awk -v p="$1" '$0 ~ p { print $1; exit }')
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.05
    done
    echo "No window matching $1 appeared." >&2
    return 1
}

# The main window's caption, and where its "打开" button is inside it.
MAIN_WINDOW='"KT84-V'
SPLASH_WINDOW=' 801x712\+'
MONITOR_WINDOW='"(实时曲线|Live chart)'  # by its caption, in either language
OPEN_BUTTON_X=131
OPEN_BUTTON_Y=106

# start_tool_port_open: on the display of start_xvfb, with the module of start_demo_module,
# starts "$BUILD/app/kt84v-tool", presses "打开" and checks that the tool holds the module's
# device; sets TOOL_PID. The tool is ended when the script ends.
start_tool_port_open() {
    "$BUILD/app/kt84v-tool" &
    TOOL_PID=$!
    at_exit 'kill "$TOOL_PID" 2>/dev/null'
    local main device
    main=$(find_window "$MAIN_WINDOW")
    sleep 1.5  # the splash closes
    xdotool mousemove --window "$main" "$OPEN_BUTTON_X" "$OPEN_BUTTON_Y" click 1
    sleep 1
    device=$(readlink -f "$DEMO/kt84v-module")
    if ! ls -l "/proc/$TOOL_PID/fd" 2>/dev/null | grep -q -- "-> $device\$"; then
        echo "The tool did not open $device." >&2
        return 1
    fi
}

# start_idle_bench: what the idle benchmarks share: a Release build in BUILD (build/bench unless
# set), a module in a fresh demo folder (so its COM is the entry selected), Xvfb, and the tool
# with its port open, as start_tool_port_open. Needs common.sh and demo.sh.
start_idle_bench() {
    need_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${LOOK_PACKAGES[@]}"
    BUILD=${BUILD:-build/bench}
    configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
    reset_demo
    start_demo_module
    start_xvfb "$DEMO"
    start_tool_port_open
}
