# Shared by the benches that time kt84v-ctl and other programs as whole processes against the
# simulated module. Sourced after scripts/common.sh, once BUILD (the Release build) is known
# and tmp (the bench's temporary folder) is made.

# start_sim RATE ADDRESSES: the simulated module, one at each address, on a new pseudo-terminal,
# in place of the one before; DEV gets its device path.
SIM_PID=
stop_sim() {
    [ -n "$SIM_PID" ] || return 0
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    SIM_PID=
}
at_exit stop_sim
start_sim() {
    stop_sim
    "$BUILD/sim/kt84v-sim" --baud "$1" --address "$2" >"$tmp/sim.out" 2>"$tmp/sim.err" &
    SIM_PID=$!
    local i
    for i in $(seq 50); do
        DEV=$(head -n 1 "$tmp/sim.out")
        [[ $DEV == /dev/* ]] && return 0
        kill -0 "$SIM_PID" 2>/dev/null || break
        sleep 0.1
    done
    cat "$tmp/sim.err" >&2
    echo "The simulated module did not start." >&2
    exit 1
}

# timed_status STATUS OUT COMMAND...: runs COMMAND, its stdout in OUT and its stderr in OUT.err;
# ELAPSED gets its wall time from fork to exit in microseconds. An exit status other than STATUS
# (a number, or "any") ends the script. EPOCHREALTIME is read without a fork of its own.
timed_status() {
    local want=$1 out=$2 start end status=0
    shift 2
    start=${EPOCHREALTIME/[.,]/}
    "$@" >"$out" 2>"$out.err" || status=$?
    end=${EPOCHREALTIME/[.,]/}
    if [ "$want" != any ] && [ "$status" -ne "$want" ]; then
        cat "$out.err" >&2
        echo "Exit status $status: $*" >&2
        exit 1
    fi
    ELAPSED=$((end - start))
}

# timed OUT COMMAND...: the same for a command that must succeed.
timed() {
    timed_status 0 "$@"
}

# expect OUT WHAT LINE...: OUT holds every LINE, else the script ends.
expect() {
    local out=$1 what=$2 line
    shift 2
    for line in "$@"; do
        grep -qxF -- "$line" "$out" && continue
        cat "$out" >&2
        echo "$what: no line '$line' in its output above." >&2
        exit 1
    done
}

# The median and the minimum of the microsecond times on stdin, in ms.
median_min() {
    sort -n | awk '{ t[NR] = $1 } END {
        m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
        printf "%.2f %.2f\n", m / 1000, t[1] / 1000 }'
}
