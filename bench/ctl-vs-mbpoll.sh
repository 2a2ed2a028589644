#!/usr/bin/env bash
# kt84v-ctl beside mbpoll, a standard Modbus master, each a whole process from fork to exit:
# the same read of CH1 and CH2 (0x0028-0x0029, station 1) from the simulated module at 9600 and
# at 115200 baud, interleaved, with the floor no master can go below (the frames on the wire, the
# module's turnaround and a bare Qt program's start and open) and kt84v-ctl's own wait for a
# quiet line after the open; then a scan of 1-247 with modules at 1, 2 and 7 against 247
# default time-outs and the guard after each silent address; then reads back to back for some
# seconds, `kt84v-ctl monitor --interval 0` beside a libmodbus loop (compiled here) reading the
# same registers, at 9600 and at 115200 baud: reads a second, the goal 0.9 of libmodbus's or more.
# Usage: bench/ctl-vs-mbpoll.sh [runs of each read] [seconds of back-to-back reads]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

runs=${1:-20}
seconds=${2:-5}
# Nothing of the real home is read or written: the tools' settings, lock checks and caches.
tmp=$(mktemp -d)
at_exit "rm -rf '$tmp'"
export HOME=$tmp XDG_CONFIG_HOME=$tmp/config
. bench/common.sh

need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" mbpoll
BUILD=${BUILD:-build/bench}
configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
ctl=$BUILD/ctl/kt84v-ctl

# A constant of the sources, so that the floor follows them.
constant() {
    local value
    value=$(sed -n "s/^constexpr int $1 = \([0-9]*\);.*/\1/p" "$2")
    [ -n "$value" ] || { echo "No $1 in $2." >&2; exit 1; }
    echo "$value"
}
sim_turnaround=$(constant SimTurnaroundMs sim/simline.h)
allowance=$(constant TurnaroundAllowanceMs master/transaction.h)
latency=$(constant kAdapterLatencyMs serial/lineguard.cpp)

# The master's default time-out for BYTES bytes of request and answer at RATE (DefaultTimeoutMs).
default_timeout_ms() {
    awk -v b="$1" -v r="$2" -v a="$allowance" \
        'BEGIN { w = b * 10000 / r; print (w == int(w) ? w : int(w) + 1) + a }'
}

read_temps() {
    local rate=$1 i
    local ctl_times=() mbpoll_times=() bare_times=()
    start_sim "$rate" 1
    # mbpoll gives up after the same time as kt84v-ctl (in 10 ms steps); either wait ends at
    # the answer's last byte, so neither lengthens a run that gets its answer.
    local timeout
    timeout=$(awk -v ms="$(default_timeout_ms 17 "$rate")" \
        'BEGIN { printf "%.2f", int((ms + 9) / 10) / 100 }')
    # -r 41 is 1-based: the request asks for 0x0028, as its frame shows (whatever the answer;
    # the timed runs check that).
    local mbpoll=(mbpoll -m rtu -a 1 -b "$rate" -P none -t 4 -r 41 -c 2 -1 -o "$timeout" "$DEV")
    "${mbpoll[@]}" -v >"$tmp/frame" 2>&1 || true
    expect "$tmp/frame" "mbpoll -v" "[01][03][00][28][00][02][44][03]"
    for ((i = 0; i < runs; i++)); do
        timed "$tmp/ctl" "$ctl" --port "$DEV" --baud "$rate" read temps
        expect "$tmp/ctl" kt84v-ctl "ch1 25.3" "ch2 -20.0"
        ctl_times+=("$ELAPSED")
        timed "$tmp/mbpoll" "${mbpoll[@]}"
        expect "$tmp/mbpoll" mbpoll $'[41]: \t253' $'[42]: \t65336 (-200)'
        mbpoll_times+=("$ELAPSED")
        timed "$tmp/bare" "$BUILD/bench/bench_barecore" "$DEV" "$rate"
        bare_times+=("$ELAPSED")
    done
    local ctl_med ctl_min mb_med mb_min bare_med bare_min
    read -r ctl_med ctl_min < <(printf '%s\n' "${ctl_times[@]}" | median_min)
    read -r mb_med mb_min < <(printf '%s\n' "${mbpoll_times[@]}" | median_min)
    read -r bare_med bare_min < <(printf '%s\n' "${bare_times[@]}" | median_min)
    # The module answers SimTurnaroundMs after the request's end, which it takes as 3.5
    # characters of silence, at least 2 ms (sim/simport.cpp). A pseudo-terminal passes the
    # request at once (only the module paces its answer), so a run there may come in below the
    # floor by the request's wire time.
    awk -v r="$rate" -v n="$runs" -v o="$timeout" -v cm="$ctl_med" -v cn="$ctl_min" \
        -v mm="$mb_med" -v mn="$mb_min" -v bm="$bare_med" -v bn="$bare_min" \
        -v turn="$sim_turnaround" -v latency="$latency" 'BEGIN {
        wire = 17 * 10 * 1000 / r
        s = 3.5 * 10 * 1000 / r
        silence = s == int(s) ? s : int(s) + 1
        if (silence < 2) silence = 2
        floor = wire + turn + silence + bm
        guard = (s == int(s) ? s : int(s) + 1) + latency
        printf "read of CH1 and CH2 at %d baud, %d runs each, interleaved (median / minimum, fork to exit):\n", r, n
        printf "  kt84v-ctl read temps       %7.2f / %7.2f ms\n", cm, cn
        printf "  mbpoll (-o %s)           %7.2f / %7.2f ms\n", o, mm, mn
        printf "  bare Qt start and open     %7.2f / %7.2f ms\n", bm, bn
        printf "  medians kt84v-ctl / mbpoll: %.2f\n", cm / mm
        printf "  floor %.2f ms = frames on the wire %.2f (8 + 9 bytes x 10 bits) + module %d (turnaround %d + silence %d) + bare Qt %.2f; kt84v-ctl / floor: %.2f\n",
               floor, wire, turn + silence, turn, silence, bm, cm / floor
        printf "  with the quiet kt84v-ctl waits for after the open, %d ms (3.5 characters + %d ms): kt84v-ctl / (floor + guard): %.2f\n",
               guard, latency, cm / (floor + guard) }'
}

scan() {
    local rate=9600 found
    start_sim "$rate" 1,2,7
    timed "$tmp/scan" "$ctl" --port "$DEV" --baud "$rate" scan --rates "$rate" --addresses 1-247
    found=$(awk 'NR == 1 && $4 != "address" { exit 1 }
                 NR > 1 { printf "%s%s", sep, $4; sep = "," }' "$tmp/scan") || found=
    if [ "$found" != 1,2,7 ]; then
        cat "$tmp/scan" >&2
        echo "The scan should find exactly 1, 2 and 7." >&2
        exit 1
    fi
    # Each silent address costs one default time-out (a read of one register, 8 + 7 bytes) and
    # as long again of quiet before the next address.
    awk -v t="$ELAPSED" -v r="$rate" -v a="$allowance" -v d="$(default_timeout_ms 15 "$rate")" 'BEGIN {
        floor = 247 * d + 244 * d
        printf "scan of 1-247 at %d baud, modules at 1, 2, 7 found: %.2f s\n", r, t / 1e6
        printf "  floor %.2f s = 247 x default time-out %d ms (8 + 7 bytes wire time %.2f ms, rounded up, + allowance %d ms) + 244 silent addresses x the guard of a time-out; scan / floor: %.3f\n",
               floor / 1000, d, 15 * 10 * 1000 / r, a, t / 1000 / floor }'
}

# The libmodbus loop: reads of 0x0028-0x0029 from station 1, each as soon as the one before
# has ended, for SECONDS; prints the reads answered, those not, and the seconds taken.
cat >"$tmp/modbus-loop.c" <<'EOF_C'
#include <errno.h>
#include <modbus.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    if (argc != 4) return 2;
    modbus_t *ctx = modbus_new_rtu(argv[1], atoi(argv[2]), 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, 1) == -1 || modbus_connect(ctx) == -1) {
        fprintf(stderr, "libmodbus: %s\n", modbus_strerror(errno));
        return 1;
    }
    const double seconds = atof(argv[3]);
    const double start = now();
    long answered = 0, failed = 0;
    double elapsed;
    uint16_t registers[2];
    do {
        if (modbus_read_registers(ctx, 0x28, 2, registers) == 2) answered++;
        else failed++;
        elapsed = now() - start;
    } while (elapsed < seconds);
    printf("%ld %ld %.3f\n", answered, failed, elapsed);
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}
EOF_C
cc -O2 -o "$tmp/modbus-loop" "$tmp/modbus-loop.c" $(pkg-config --cflags --libs libmodbus)

back_to_back() {
    local rate=$1 answered failed elapsed ctl_rate modbus_rate
    start_sim "$rate" 1
    # kt84v-ctl's rows carry their times: the reads a second from the first row to the last,
    # without the start of the process; Ctrl+C ends it after the sample in progress.
    timeout --preserve-status -s INT "$seconds" \
        "$ctl" --port "$DEV" --baud "$rate" monitor --interval 0 >"$tmp/b2b" 2>"$tmp/b2b.err" || {
        cat "$tmp/b2b.err" >&2
        echo "kt84v-ctl monitor --interval 0 failed." >&2
        exit 1
    }
    ctl_rate=$(awk '$2 != "ch1=25.3" || $3 != "ch2=-20.0" { bad++ }
        { split(substr($1, 12, 12), t, ":"); s = t[1] * 3600 + t[2] * 60 + t[3]
          if (NR == 1) first = s; last = s }
        END { if (bad || NR < 2) exit 1; if (last < first) last += 86400
              printf "%.1f", (NR - 1) / (last - first) }' "$tmp/b2b") || {
        cat "$tmp/b2b" >&2
        echo "kt84v-ctl monitor --interval 0: rows missing or values wrong." >&2
        exit 1
    }
    start_sim "$rate" 1
    read -r answered failed elapsed < <("$tmp/modbus-loop" "$DEV" "$rate" "$seconds")
    modbus_rate=$(awk -v n="$answered" -v t="$elapsed" 'BEGIN { printf "%.1f", n / t }')
    awk -v r="$rate" -v s="$seconds" -v c="$ctl_rate" -v m="$modbus_rate" -v f="$failed" 'BEGIN {
        printf "reads of CH1 and CH2 back to back at %d baud for %d s:\n", r, s
        printf "  kt84v-ctl monitor --interval 0  %7.1f reads/s\n", c
        printf "  libmodbus loop                  %7.1f reads/s (%d unanswered)\n", m, f
        printf "  kt84v-ctl / libmodbus: %.2f (goal 0.90 or more)\n", c / m }'
}

read_temps 9600
read_temps 115200
scan
back_to_back 9600
back_to_back 115200
