# Shared by ./run and the screenshot script: a simulated module on a pseudo-terminal, mapped in
# a demo settings folder (never the user's own) as a COM number no real device takes.
# Needs: ROOT (repository), BUILD (build folder). Sets DEMO and XDG_CONFIG_HOME.

start_demo_module() {
    DEMO="$BUILD/demo"
    mkdir -p "$DEMO/config"
    export XDG_CONFIG_HOME="$DEMO/config"
    "$BUILD/sim/kt84v-sim" --link "$DEMO/kt84v-module" --as-com "$@" >"$DEMO/sim.out" &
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
