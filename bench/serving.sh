# Shared by the benches of kt84v-serve on simulated lines: the lines (a kt84v-sim each), its
# configuration for them, kt84v-serve itself, and what /metrics and /proc say of it. Sourced
# after bench/common.sh and bench_build.

serve=$BUILD/serve/kt84v-serve

# Lines: a kt84v-sim each, with IDs of its own; LINE_DEVS gets their devices.
LINE_PIDS=()
LINE_DEVS=()
stop_lines() {
    local pid
    for pid in "${LINE_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${LINE_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    LINE_PIDS=()
    LINE_DEVS=()
}
at_exit stop_lines
# start_lines COUNT RATE ADDRESSES: COUNT lines in place of those before.
start_lines() {
    local count=$1 rate=$2 addresses=$3 i
    stop_lines
    for ((i = 0; i < count; i++)); do
        sim_on_pty "line$i" --baud "$rate" --address "$addresses" --id $((1000 * (i + 1)))
        LINE_PIDS+=("$SIM_STARTED")
        LINE_DEVS+=("$DEV")
    done
}

# write_config FILE INTERVAL RATE STATIONS: a line for each of LINE_DEVS, named l0, l1, ...;
# METRICS gets the address it serves at.
write_config() {
    local file=$1 interval=$2 rate=$3 stations=$4 i
    METRICS=127.0.0.1:$(free_ports 1)
    printf '[serve]\nname=bench\ninterval=%s\nmetrics=%s\n' "$interval" "$METRICS" >"$file"
    for i in "${!LINE_DEVS[@]}"; do
        printf '\n[line l%d]\nport=%s\nbaud=%s\nstations=%s\n' "$i" "${LINE_DEVS[i]}" "$rate" \
            "$stations" >>"$file"
    done
}

SERVE_PID=
stop_serve() { stop_process SERVE_PID; }
at_exit stop_serve
# start_serve FILE: kt84v-serve on the configuration, once its /metrics answers.
start_serve() {
    "$serve" --config "$1" 2>"$tmp/serve.err" &
    SERVE_PID=$!
    wait_until "$SERVE_PID" "$tmp/serve.err" "kt84v-serve did not serve its metrics." \
        curl -sf -o /dev/null "http://$METRICS/metrics"
}

# scrape OUTCOME: the time now in µs, and the requests that ended so of every line.
scrape() {
    local now=${EPOCHREALTIME/[.,]/}
    curl -sf "http://$METRICS/metrics" | awk -v now="$now" -v o="outcome=\"$1\"" '
        /^kt84v_requests_total\{/ && index($0, o) { n += $2 }
        END { printf "%s %d\n", now, n }'
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# cpu_ticks PID: the user and system clock ticks it has used.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
resident_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
