#!/usr/bin/env bash
# kt84v-ctl beside mbpoll and libmodbus, standard Modbus masters, each a whole process from fork
# to exit against the simulated module, interleaved run by run:
# - the start: `kt84v-ctl --version` beside a bare Qt Core program's (goal: 1.5 of it or less);
# - the same read of CH1 and CH2 (0x0028-0x0029, station 1) at 9600 and at 115200 baud, beside
#   mbpoll (goal: 0.85 of it or less) and a one-read libmodbus client compiled here (goal: 1.3 of
#   it or less), with the floor no master can go below (the frames on the wire, the module's
#   turnaround and a bare Qt program's start and open);
# - a read of a station that does not answer, beside mbpoll's: one time-out each;
# - a scan of 1-247 at 9600 with one module, beside a libmodbus loop at the same time-out
#   (goal: 1.02 of it or less);
# - reads back to back for some seconds, `kt84v-ctl monitor --interval 0` beside a libmodbus
#   loop, at 9600 and 115200 (reads a second);
# - the request queue with two stations of which one is silent (bench_queue): a round takes the
#   answering station's read and one time-out.
# Usage: bench/ctl-vs-mbpoll.sh [runs of each read] [seconds of back-to-back reads] [scans]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

runs=${1:-20}
seconds=${2:-5}
scans=${3:-1}
. bench/common.sh
bench_build mbpoll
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

# The master's default time-out for BYTES bytes of request and answer at RATE (DefaultTimeoutMs).
default_timeout_ms() {
    awk -v b="$1" -v r="$2" -v a="$allowance" \
        'BEGIN { w = b * 10000 / r; print (w == int(w) ? w : int(w) + 1) + a }'
}
# That time-out in seconds, rounded up to mbpoll's 10 ms steps.
mbpoll_timeout() {
    awk -v ms="$(default_timeout_ms "$1" "$2")" \
        'BEGIN { printf "%.2f", int((ms + 9) / 10) / 100 }'
}

# libmodbus programs: one read of 0x0028-0x0029 from a station, a loop of such reads for some
# seconds, and a scan of the ID register (0x0021) of stations 1-247; each with the response
# time-out given in ms and libmodbus's defaults otherwise.
cat >"$tmp/modbus-tools.c" <<'EOF_C'
#include <errno.h>
#include <modbus.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

/* modbus-tools read|loop|scan DEVICE RATE TIMEOUT_MS [SECONDS] */
int main(int argc, char **argv)
{
    if (argc < 5) return 2;
    modbus_t *ctx = modbus_new_rtu(argv[2], atoi(argv[3]), 'N', 8, 1);
    const int timeout_ms = atoi(argv[4]);
    if (!ctx || modbus_set_slave(ctx, 1) == -1 ||
        modbus_set_response_timeout(ctx, timeout_ms / 1000, (timeout_ms % 1000) * 1000) == -1 ||
        modbus_connect(ctx) == -1) {
        fprintf(stderr, "libmodbus: %s\n", modbus_strerror(errno));
        return 1;
    }
    uint16_t registers[2];
    int status = 0;
    if (strcmp(argv[1], "read") == 0) {
        status = modbus_read_registers(ctx, 0x28, 2, registers) == 2 ? 0 : 3;
        if (status == 0) printf("%u %d\n", registers[0], (int16_t)registers[1]);
    } else if (strcmp(argv[1], "loop") == 0) {
        const double seconds = argc > 5 ? atof(argv[5]) : 5;
        const double start = now();
        long answered = 0, failed = 0;
        double elapsed;
        do {
            if (modbus_read_registers(ctx, 0x28, 2, registers) == 2) answered++;
            else failed++;
            elapsed = now() - start;
        } while (elapsed < seconds);
        printf("%ld %ld %.3f\n", answered, failed, elapsed);
    } else {
        for (int address = 1; address <= 247; ++address) {
            modbus_set_slave(ctx, address);
            if (modbus_read_registers(ctx, 0x21, 1, registers) == 1) printf("%d\n", address);
        }
    }
    modbus_close(ctx);
    modbus_free(ctx);
    return status;
}
EOF_C
cc -O2 -o "$tmp/modbus-tools" "$tmp/modbus-tools.c" $(pkg-config --cflags --libs libmodbus)
modbus=$tmp/modbus-tools

start_up() {
    local i ctl_times=() bare_times=() ctl_med ctl_min bare_med bare_min
    for ((i = 0; i < runs; i++)); do
        timed "$tmp/ctl" "$ctl" --version
        ctl_times+=("$ELAPSED")
        timed "$tmp/bare" "$BUILD/bench/bench_barecore" --version
        bare_times+=("$ELAPSED")
    done
    read -r ctl_med ctl_min < <(printf '%s\n' "${ctl_times[@]}" | median_min)
    read -r bare_med bare_min < <(printf '%s\n' "${bare_times[@]}" | median_min)
    awk -v n="$runs" -v cm="$ctl_med" -v cn="$ctl_min" -v bm="$bare_med" -v bn="$bare_min" \
        -v libs="$(ldd "$ctl" | wc -l)" 'BEGIN {
        printf "start, %d runs each, interleaved (median / minimum, fork to exit):\n", n
        printf "  kt84v-ctl --version        %7.2f / %7.2f ms (%d libraries)\n", cm, cn, libs
        printf "  bare Qt Core --version     %7.2f / %7.2f ms\n", bm, bn
        printf "  medians kt84v-ctl / bare Qt Core: %.2f (goal 1.50 or less)\n", cm / bm }'
}

read_temps() {
    local rate=$1 i
    local ctl_times=() mbpoll_times=() modbus_times=() bare_times=()
    start_sim "$rate" 1
    # mbpoll and libmodbus give up after the same time as kt84v-ctl; each wait ends at the
    # answer's last byte, so none lengthens a run that gets its answer.
    local timeout
    timeout=$(mbpoll_timeout 17 "$rate")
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
        timed "$tmp/modbus" "$modbus" read "$DEV" "$rate" "$(default_timeout_ms 17 "$rate")"
        expect "$tmp/modbus" libmodbus "253 -200"
        modbus_times+=("$ELAPSED")
        timed "$tmp/bare" "$BUILD/bench/bench_barecore" "$DEV" "$rate"
        bare_times+=("$ELAPSED")
    done
    local ctl_med ctl_min mb_med mb_min lm_med lm_min bare_med bare_min
    read -r ctl_med ctl_min < <(printf '%s\n' "${ctl_times[@]}" | median_min)
    read -r mb_med mb_min < <(printf '%s\n' "${mbpoll_times[@]}" | median_min)
    read -r lm_med lm_min < <(printf '%s\n' "${modbus_times[@]}" | median_min)
    read -r bare_med bare_min < <(printf '%s\n' "${bare_times[@]}" | median_min)
    # The module answers SimTurnaroundMs after the request's end, which it takes as 3.5
    # characters of silence, at least 2 ms (sim/simport.cpp). A pseudo-terminal passes the
    # request at once (only the module paces its answer), so a run there may come in below the
    # floor by the request's wire time.
    awk -v r="$rate" -v n="$runs" -v o="$timeout" -v cm="$ctl_med" -v cn="$ctl_min" \
        -v mm="$mb_med" -v mn="$mb_min" -v lm="$lm_med" -v ln="$lm_min" -v bm="$bare_med" \
        -v bn="$bare_min" -v turn="$sim_turnaround" 'BEGIN {
        wire = 17 * 10 * 1000 / r
        s = 3.5 * 10 * 1000 / r
        silence = s == int(s) ? s : int(s) + 1
        if (silence < 2) silence = 2
        floor = wire + turn + silence + bm
        printf "read of CH1 and CH2 at %d baud, %d runs each, interleaved (median / minimum, fork to exit):\n", r, n
        printf "  kt84v-ctl read temps       %7.2f / %7.2f ms\n", cm, cn
        printf "  mbpoll (-o %s)           %7.2f / %7.2f ms\n", o, mm, mn
        printf "  libmodbus, one read        %7.2f / %7.2f ms\n", lm, ln
        printf "  bare Qt start and open     %7.2f / %7.2f ms\n", bm, bn
        printf "  medians kt84v-ctl / mbpoll: %.2f (goal 0.85 or less)\n", cm / mm
        printf "  medians kt84v-ctl / libmodbus: %.2f (goal 1.30 or less)\n", cm / lm
        printf "  floor %.2f ms = frames on the wire %.2f (8 + 9 bytes x 10 bits) + module %d (turnaround %d + silence %d) + bare Qt %.2f; kt84v-ctl / floor: %.2f\n",
               floor, wire, turn + silence, turn, silence, bm, cm / floor }'
}

# A station that does not answer: its time-out and the start, no wait on top.
silent_station() {
    local rate=9600 i ctl_times=() mbpoll_times=() timeout_ms
    start_sim "$rate" 1
    timeout_ms=$(default_timeout_ms 17 "$rate")
    local mbpoll=(mbpoll -m rtu -a 2 -b "$rate" -P none -t 4 -r 41 -c 2 -1
                  -o "$(mbpoll_timeout 17 "$rate")" "$DEV")
    for ((i = 0; i < runs; i++)); do
        timed_status 3 "$tmp/ctl" "$ctl" --port "$DEV" --baud "$rate" --address 2 read temps
        ctl_times+=("$ELAPSED")
        timed_status any "$tmp/mbpoll" "${mbpoll[@]}"
        mbpoll_times+=("$ELAPSED")
    done
    local ctl_med ctl_min mb_med mb_min
    read -r ctl_med ctl_min < <(printf '%s\n' "${ctl_times[@]}" | median_min)
    read -r mb_med mb_min < <(printf '%s\n' "${mbpoll_times[@]}" | median_min)
    awk -v n="$runs" -v t="$timeout_ms" -v cm="$ctl_med" -v cn="$ctl_min" -v mm="$mb_med" \
        -v mn="$mb_min" 'BEGIN {
        printf "read of a station that does not answer at 9600 baud, %d runs each (median / minimum):\n", n
        printf "  kt84v-ctl read temps       %7.2f / %7.2f ms (its time-out %d ms)\n", cm, cn, t
        printf "  mbpoll                     %7.2f / %7.2f ms\n", mm, mn
        printf "  kt84v-ctl / its time-out: %.2f (one time-out and the start, never two)\n", cm / t }'
}

scan() {
    local rate=9600 i ctl_times=() modbus_times=() timeout_ms found
    start_sim "$rate" 1
    timeout_ms=$(default_timeout_ms 15 "$rate")
    for ((i = 0; i < scans; i++)); do
        timed "$tmp/scan" "$ctl" --port "$DEV" --baud "$rate" scan --rates "$rate" \
            --addresses 1-247
        found=$(awk 'NR > 1 { printf "%s%s", sep, $4; sep = "," }' "$tmp/scan")
        [ "$found" = 1 ] || { cat "$tmp/scan" >&2; echo "The scan should find 1." >&2; exit 1; }
        ctl_times+=("$ELAPSED")
        timed "$tmp/modbus" "$modbus" scan "$DEV" "$rate" "$timeout_ms"
        [ "$(cat "$tmp/modbus")" = 1 ] || { echo "The libmodbus scan should find 1." >&2; exit 1; }
        modbus_times+=("$ELAPSED")
    done
    local ctl_med ctl_min lm_med lm_min
    read -r ctl_med ctl_min < <(printf '%s\n' "${ctl_times[@]}" | median_min)
    read -r lm_med lm_min < <(printf '%s\n' "${modbus_times[@]}" | median_min)
    awk -v n="$scans" -v t="$timeout_ms" -v cm="$ctl_med" -v lm="$lm_med" 'BEGIN {
        printf "scan of 1-247 at 9600 baud, a module at 1, time-out %d ms, %d runs each (medians):\n", t, n
        printf "  kt84v-ctl scan             %7.2f s\n", cm / 1000
        printf "  libmodbus loop             %7.2f s\n", lm / 1000
        printf "  floor %.2f s = 246 silent addresses x the time-out\n", 246 * t / 1000
        printf "  kt84v-ctl / libmodbus: %.3f (goal 1.02 or less)\n", cm / lm }'
}

back_to_back() {
    local rate=$1 answered failed elapsed ctl_rate modbus_rate
    start_sim "$rate" 1
    # kt84v-ctl's rows carry their times: the reads a second from the first row to the last,
    # without the start of the process; Ctrl+C ends it at once.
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
    read -r answered failed elapsed < <("$modbus" loop "$DEV" "$rate" \
        "$(default_timeout_ms 17 "$rate")" "$seconds")
    modbus_rate=$(awk -v n="$answered" -v t="$elapsed" 'BEGIN { printf "%.1f", n / t }')
    awk -v r="$rate" -v s="$seconds" -v c="$ctl_rate" -v m="$modbus_rate" -v f="$failed" 'BEGIN {
        printf "reads of CH1 and CH2 back to back at %d baud for %d s:\n", r, s
        printf "  kt84v-ctl monitor --interval 0  %7.1f reads/s\n", c
        printf "  libmodbus loop                  %7.1f reads/s (%d unanswered)\n", m, f
        printf "  kt84v-ctl / libmodbus: %.2f\n", c / m }'
}

start_up
read_temps 9600
read_temps 115200
silent_station
scan
back_to_back 9600
back_to_back 115200
stop_sim
"$BUILD/bench/bench_queue" 9600
"$BUILD/bench/bench_queue" 115200
