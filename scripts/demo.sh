# Shared by ./run and the scripts that look at the tool: a simulated module on a pseudo-terminal,
# mapped in a demo settings folder (never the user's own) as a COM number no device takes, and
# selected there with its rate, so that "打开" then "读取" reaches it at once.
# Needs BUILD (the build folder) and, for an installed tool, SIM (the kt84v-sim to run).
# Sets DEMO, XDG_CONFIG_HOME and DEMO_COMMANDS, a FIFO whose lines go to the module
# (`echo "open 2" >"$DEMO_COMMANDS"`); it answers each on stderr.

# reset_demo: drops the demo folder, so that the next start makes it anew whatever became of it.
reset_demo() {
    rm -rf -- "${BUILD:?}/demo"
}

# start_demo_module: starts the module in the background; it stops when the script ends.
start_demo_module() {
    DEMO=$(realpath -m "$BUILD/demo")
    mkdir -p "$DEMO/config"
    export XDG_CONFIG_HOME="$DEMO/config"
    DEMO_COMMANDS=$DEMO/sim-commands
    rm -f -- "$DEMO_COMMANDS"
    mkfifo "$DEMO_COMMANDS"
    # Opened for writing too: the module holds a writer itself, so that one closing (each echo)
    # never ends its input.
    "${SIM:-$BUILD/sim/kt84v-sim}" --link "$DEMO/kt84v-module" --as-com --select \
        <>"$DEMO_COMMANDS" >"$DEMO/sim.out" &
    DEMO_SIM_PID=$!
    at_exit 'kill "$DEMO_SIM_PID" 2>/dev/null; wait "$DEMO_SIM_PID" 2>/dev/null'
    local i
    for i in $(seq 50); do
        [ -s "$DEMO/sim.out" ] && return 0
        kill -0 "$DEMO_SIM_PID" 2>/dev/null || break
        sleep 0.1
    done
    echo "The simulated module did not start." >&2
    exit 1
}
