# Shared by the benches that time kt84v-ctl and other programs as whole processes against the
# simulated module. Sourced after scripts/common.sh; makes the bench's temporary folder, tmp.

# Nothing of the real home is read or written: the tools' settings, lock checks and caches, and
# what ports leave due on their lines.
tmp=$(mktemp -d)
at_exit "rm -rf '$tmp'"
mkdir -p "$tmp/linestate"
export HOME=$tmp XDG_CONFIG_HOME=$tmp/config KT84V_LINE_STATE_DIR=$tmp/linestate

# bench_build PACKAGE...: the packages of the build and the tests and these, and the Release
# build in BUILD (build/bench unless it is set).
bench_build() {
    need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "$@"
    BUILD=${BUILD:-build/bench}
    configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
}

# stop_process NAME: ends the background process whose PID the variable NAME holds, if any,
# and empties it.
stop_process() {
    local -n pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
}

# wait_until PID ERR WHY COMMAND...: COMMAND every 0.1 s until it succeeds; when it has not
# within 10 s, or process PID has ended, the script ends with ERR's text and WHY.
wait_until() {
    local pid=$1 err=$2 why=$3 i
    shift 3
    for i in $(seq 100); do
        "$@" && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$err" >&2
    echo "$why" >&2
    exit 1
}

# device_in OUT: DEV gets the device path on OUT's first line, if it is there yet.
device_in() {
    DEV=$(head -n 1 "$1")
    [[ $DEV == /dev/* ]]
}

# sim_on_pty NAME OPTION...: kt84v-sim with the options, in the background, its output in
# $tmp/NAME.out and .err; SIM_STARTED gets its PID and DEV its device path once it serves.
sim_on_pty() {
    local name=$1
    shift
    # Emptied first: the one before's device path is no answer of this one's.
    : >"$tmp/$name.out"
    "$BUILD/sim/kt84v-sim" "$@" >"$tmp/$name.out" 2>"$tmp/$name.err" &
    SIM_STARTED=$!
    wait_until "$SIM_STARTED" "$tmp/$name.err" "The simulated module did not start." \
        device_in "$tmp/$name.out"
}

# start_sim RATE ADDRESSES: the simulated module, one at each address, on a new pseudo-terminal,
# in place of the one before; DEV gets its device path.
SIM_PID=
stop_sim() { stop_process SIM_PID; }
at_exit stop_sim
start_sim() {
    stop_sim
    sim_on_pty sim --baud "$1" --address "$2"
    SIM_PID=$SIM_STARTED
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
