# Shared by ./run and the scripts that look at the tool: a simulated module on a pseudo-terminal,
# mapped in a demo settings folder (never the user's own) as a COM number no real device takes.
# Needs BUILD (the build folder) and, for an installed tool, SIM (the kt84v-sim to run).
# Sets DEMO and XDG_CONFIG_HOME.

# start_demo_module [kt84v-sim options]: without options the module takes the first free COM.
start_demo_module() {
    local options=(--as-com)
    [ $# -gt 0 ] && options=("$@")
    DEMO="$BUILD/demo"
    mkdir -p "$DEMO/config"
    export XDG_CONFIG_HOME="$DEMO/config"
    "${SIM:-$BUILD/sim/kt84v-sim}" --link "$DEMO/kt84v-module" "${options[@]}" >"$DEMO/sim.out" &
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
