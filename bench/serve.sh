#!/usr/bin/env bash
# kt84v-serve polling simulated lines (kt84v-sim, one process a line, 8 stations each):
# - one line at interval 0, at each rate: samples a second, read from /metrics (the requests
#   answered over time, two a sample: CH1 and CH2 in one, the module temperature in the other),
#   beside a plain libmodbus master reading the same registers of stations 1-8 in turn on the same
#   line (bench_modbusline), once sending each request the moment an answer is in and once
#   leaving the line quiet for kt84v-serve's inter-frame gap first (3.5 characters, at least
#   2 ms, in whole ms: serial/lineguard.cpp); the runs interleaved, A B C A B C, and their medians;
# - 1, 2, 4 and 8 lines in parallel: the samples a second of all, against n times one line's;
# - a station in stations= that no module answers, among 8: the samples a second of the seven
#   others, against a line of those seven alone;
# - 64 modules, 8 lines of 8, at interval 1: the share of one core kt84v-serve uses over a
#   minute and its resident memory, beside a bare Qt Core program's (bench_barecore --idle), and
#   the time of one scrape of /metrics, the median of many.
# Usage: bench/serve.sh [runs] [seconds a run] [seconds of the 64 modules] [rates...]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

runs=${1:-3}
seconds=${2:-10}
load_seconds=${3:-60}
shift $(($# < 3 ? $# : 3))
rates=("$@")
[ ${#rates[@]} -gt 0 ] || rates=(4800 9600 19200 38400 57600 115200)
parallel_rate=115200
silent_rate=9600
warmup=2  # seconds for every station's first contact before the counting starts
scrapes=200

. bench/common.sh
bench_build curl
. bench/serving.sh

# serve_run INTERVAL RATE STATIONS: kt84v-serve on LINE_DEVS for the run's seconds after the
# warm-up; RATE_OF_SERVE gets its samples a second over all lines, UNANSWERED its requests
# unanswered in that time.
serve_run() {
    write_config "$tmp/serve.ini" "$@"
    start_serve "$tmp/serve.ini"
    sleep "$warmup"
    local t0 ok0 t1 ok1 na0 na1
    read -r t0 ok0 < <(scrape ok)
    read -r _ na0 < <(scrape no_answer)
    sleep "$seconds"
    read -r t1 ok1 < <(scrape ok)
    read -r _ na1 < <(scrape no_answer)
    stop_serve
    [ $((ok1 - ok0)) -gt 0 ] || { cat "$tmp/serve.err" >&2; echo "kt84v-serve: no answer." >&2; exit 1; }
    RATE_OF_SERVE=$(awk -v n=$((ok1 - ok0)) -v t=$((t1 - t0)) 'BEGIN { printf "%.2f", n / 2 / (t / 1e6) }')
    UNANSWERED=$((na1 - na0))
}

# gap_us RATE: the inter-frame gap kt84v-serve leaves at RATE, in microseconds.
gap_us() {
    awk -v r="$1" 'BEGIN { g = 3.5 * 10 * 1000 / r; g = (g == int(g)) ? g : int(g) + 1; if (g < 2) g = 2; print g * 1000 }'
}

# libmodbus_run RATE [GAP_US]: bench_modbusline on the first line; RATE_OF_MODBUS gets its samples
# a second.
libmodbus_run() {
    local answered failed elapsed
    read -r answered failed elapsed < <("$BUILD/bench/bench_modbusline" "${LINE_DEVS[0]}" "$1" 8 \
        "$seconds" 1000 "${2:-0}")
    [ "$failed" -eq 0 ] || { echo "libmodbus: $failed samples unanswered." >&2; exit 1; }
    RATE_OF_MODBUS=$(awk -v n="$answered" -v t="$elapsed" 'BEGIN { printf "%.2f", n / t }')
}

one_line() {
    local rate i serve_rates modbus_rates gapped_rates s m g
    printf 'one line of 8 stations, interval 0: samples a second (a sample: CH1 and CH2, then the module temperature), median of %d runs of %d s each, interleaved\n' "$runs" "$seconds"
    printf '  %7s  %11s  %9s  %15s  %14s  %16s\n' rate kt84v-serve libmodbus serve/libmodbus \
        libmodbus+gap "serve/(libmodbus+gap)"
    for rate in "${rates[@]}"; do
        start_lines 1 "$rate" 1,2,3,4,5,6,7,8
        serve_rates=()
        modbus_rates=()
        gapped_rates=()
        for ((i = 0; i < runs; i++)); do
            serve_run 0 "$rate" 1-8
            [ "$UNANSWERED" -eq 0 ] || { echo "kt84v-serve: $UNANSWERED unanswered." >&2; exit 1; }
            serve_rates+=("$RATE_OF_SERVE")
            libmodbus_run "$rate"
            modbus_rates+=("$RATE_OF_MODBUS")
            libmodbus_run "$rate" "$(gap_us "$rate")"
            gapped_rates+=("$RATE_OF_MODBUS")
        done
        s=$(printf '%s\n' "${serve_rates[@]}" | median)
        m=$(printf '%s\n' "${modbus_rates[@]}" | median)
        g=$(printf '%s\n' "${gapped_rates[@]}" | median)
        ONE_LINE[$rate]=$s
        awk -v r="$rate" -v s="$s" -v m="$m" -v g="$g" 'BEGIN { printf "  %7d  %11.2f  %9.2f  %15.2f  %14.2f  %16.2f\n", r, s, m, s / m, g, s / g }'
    done
}

parallel_lines() {
    local rate=$parallel_rate n i all one
    printf 'lines of 8 stations in parallel at %d baud, interval 0: samples a second of all, median of %d runs of %d s\n' "$rate" "$runs" "$seconds"
    printf '  %5s  %9s  %8s  %21s\n' lines samples/s per-line "/ n x one line's"
    for n in 1 2 4 8; do
        start_lines "$n" "$rate" 1,2,3,4,5,6,7,8
        all=()
        for ((i = 0; i < runs; i++)); do
            serve_run 0 "$rate" 1-8
            all+=("$RATE_OF_SERVE")
        done
        local total
        total=$(printf '%s\n' "${all[@]}" | median)
        [ "$n" -eq 1 ] && one=$total
        awk -v n="$n" -v t="$total" -v o="$one" 'BEGIN { printf "  %5d  %9.2f  %8.2f  %21.2f\n", n, t, t / n, t / (n * o) }'
    done
}

silent_station() {
    local rate=$silent_rate i with=() without=() lost=() w wo
    start_lines 1 "$rate" 1,2,3,4,5,6,7
    for ((i = 0; i < runs; i++)); do
        serve_run 0 "$rate" 1-8
        with+=("$RATE_OF_SERVE")
        lost+=("$UNANSWERED")
        serve_run 0 "$rate" 1-7
        without+=("$RATE_OF_SERVE")
    done
    w=$(printf '%s\n' "${with[@]}" | median)
    wo=$(printf '%s\n' "${without[@]}" | median)
    awk -v r="$rate" -v n="$runs" -v s="$seconds" -v w="$w" -v wo="$wo" -v l="${lost[*]}" 'BEGIN {
        printf "a silent station among 8 at %d baud, interval 0, median of %d runs of %d s each, interleaved:\n", r, n, s
        printf "  the seven others, station 8 silent  %7.2f samples/s (unanswered requests a run: %s)\n", w, l
        printf "  a line of the seven alone           %7.2f samples/s\n", wo
        printf "  with the silent one / without: %.3f\n", w / wo }'
}

sixty_four() {
    local rate=9600 bare hz serve_before bare_before serve_after bare_after t0 ok0 t1 ok1
    start_lines 8 "$rate" 1,2,3,4,5,6,7,8
    write_config "$tmp/serve.ini" 1 "$rate" 1-8
    start_serve "$tmp/serve.ini"
    "$BUILD/bench/bench_barecore" --idle &
    bare=$!
    at_exit "kill $bare 2>/dev/null"
    sleep "$warmup"
    hz=$(getconf CLK_TCK)
    serve_before=$(cpu_ticks "$SERVE_PID")
    bare_before=$(cpu_ticks "$bare")
    read -r t0 ok0 < <(scrape ok)
    sleep "$load_seconds"
    serve_after=$(cpu_ticks "$SERVE_PID")
    bare_after=$(cpu_ticks "$bare")
    read -r t1 ok1 < <(scrape ok)
    local serve_kb bare_kb i bytes series
    serve_kb=$(resident_kb "$SERVE_PID")
    bare_kb=$(resident_kb "$bare")
    curl -sf -o "$tmp/metrics" "http://$METRICS/metrics"
    bytes=$(wc -c <"$tmp/metrics")
    series=$(grep -vc '^#' "$tmp/metrics")
    for ((i = 0; i < scrapes; i++)); do
        curl -sf -o /dev/null -w '%{time_total}\n' "http://$METRICS/metrics"
    done >"$tmp/scrapes"
    stop_serve
    kill "$bare"
    awk -v r="$rate" -v s="$load_seconds" -v hz="$hz" -v st=$((serve_after - serve_before)) \
        -v bt=$((bare_after - bare_before)) -v sk="$serve_kb" -v bk="$bare_kb" \
        -v n=$((ok1 - ok0)) -v t=$((t1 - t0)) 'BEGIN {
        printf "64 modules, 8 lines of 8 at %d baud, interval 1, over %d s:\n", r, s
        printf "  kt84v-serve      %6.2f %% of one core, %6d kB resident, %.1f samples/s\n", 100 * st / hz / s, sk, n / 2 / (t / 1e6)
        printf "  bare Qt Core     %6.2f %% of one core, %6d kB resident\n", 100 * bt / hz / s, bk
        printf "  resident memory kt84v-serve / bare Qt Core: %.2f\n", sk / bk }'
    sort -g "$tmp/scrapes" | awk -v n="$scrapes" -v b="$bytes" -v l="$series" '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "  one scrape of /metrics (%d bytes, %d samples), %d scrapes while it polls: median %.2f ms, min %.2f, max %.2f\n",
               b, l, n, m * 1000, v[1] * 1000, v[NR] * 1000 }'
}

declare -A ONE_LINE
one_line
parallel_lines
silent_station
sixty_four
stop_lines
