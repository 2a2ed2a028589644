#!/usr/bin/env bash
# kt84v-serve publishing to a Mosquitto broker on 127.0.0.1 (a port of its own, its
# configuration in the temporary folder), mosquitto_sub the subscriber, on simulated lines
# (kt84v-sim, one process a line, 8 stations each) at 115200 baud:
# - answer to subscriber: 4 lines at interval 1; a state message's receipt time (mosquitto_sub's
#   %U) less its sample's "time", taken right after the module's last answer of the sample; its
#   median and 99th percentile;
# - 64 modules, 8 lines of 8, at interval 0: the state messages the subscriber gets a second
#   against the samples a second /metrics counts (the requests answered, two a sample) over the
#   same time, the seqs missing or repeated, the share of one core kt84v-serve and the broker
#   use, and the answer to subscriber meanwhile;
# - the spool alone (bench_spool): a million samples stored in batches of 1 and of 64, then
#   removed in batches of the same size, on the disk of the temporary folder: samples a second
#   both ways, and the database and its write-ahead log in bytes per million samples;
# - the broker away, the spool at its limit (filled by kt84v-serve itself at 1MB, beforehand by
#   bench_spool at 5MB and at the default 100MB), 64 modules at interval 0: kt84v-serve's VmRSS
#   and VmHWM once it has dropped its first samples and some seconds more, beside kt84v-serve on
#   the same lines without [mqtt].
# Each sample waits for the spool's commit on the disk before it goes out: beside the figures that
# wait on it, the share of the time that some task of the machine waited on I/O.
# Usage: bench/mqtt.sh [seconds of the latency] [seconds of the 64 modules] [samples of the spool]
#                      [seconds at the limit]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

latency_seconds=${1:-30}
load_seconds=${2:-60}
spool_samples=${3:-1000000}
hold_seconds=${4:-30}
rate=115200
warmup=2         # seconds for every station's first contact before the counting starts
fill_timeout=600 # seconds for the spool to reach its limit

. bench/common.sh
bench_build curl
. bench/serving.sh

# What the subscriber's lines say: its receipt time in ns, the topic, a sample's JSON.
analyse() {
    (cd / && /usr/bin/python3 -c '
import calendar, collections, datetime, json, sys

mode, path, t0, t1 = sys.argv[1], sys.argv[2], int(sys.argv[3]) * 1000, int(sys.argv[4]) * 1000
latencies, seqs, window, replayed = [], collections.defaultdict(list), 0, 0
for line in open(path):
    stamp, topic, payload = line.rstrip("\n").split(" ", 2)
    if not payload.startswith("{"):
        continue  # the probe
    sample = json.loads(payload)
    seqs[topic].append(sample["seq"])
    seconds, fraction = stamp.split(".")
    received = int(seconds) * 10**9 + int(fraction.ljust(9, "0"))
    if not t0 <= received <= t1:
        continue
    window += 1
    if sample.get("replayed"):
        replayed += 1
        continue
    taken = datetime.datetime.strptime(sample["time"], "%Y-%m-%dT%H:%M:%S.%fZ")
    taken_ns = calendar.timegm(taken.timetuple()) * 10**9 + taken.microsecond * 1000
    latencies.append((received - taken_ns) / 1e6)
if mode == "latency":
    v = sorted(latencies)
    n = len(v)
    median = v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2
    print(n, "%.2f %.2f %.2f %.2f" % (median, v[-(-99 * n // 100) - 1], v[0], v[-1]))
else:
    missing = sum(max(s) - min(s) + 1 - len(set(s)) for s in seqs.values())
    repeated = sum(len(s) - len(set(s)) for s in seqs.values())
    print(window, replayed, len(seqs), missing, repeated)
' "$@")
}

BROKER_PID=
stop_broker() { stop_process BROKER_PID; }
at_exit stop_broker
# start_broker: Mosquitto on a free port of 127.0.0.1, BROKER_PORT, nothing kept on disk; as
# root it would drop to the user mosquitto, so it stays this one.
start_broker() {
    BROKER_PORT=$(free_ports 1)
    printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\nuser %s\nmax_queued_messages 0\n' \
        "$BROKER_PORT" "$(id -un)" >"$tmp/mosquitto.conf"
    /usr/sbin/mosquitto -c "$tmp/mosquitto.conf" 2>"$tmp/mosquitto.err" &
    BROKER_PID=$!
    wait_until "$BROKER_PID" "$tmp/mosquitto.err" "The broker did not start." listening "$BROKER_PORT"
}
# listening PORT: something on 127.0.0.1 takes a connection there.
listening() { (: <"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

SUB_PID=
stop_subscriber() { stop_process SUB_PID; }
at_exit stop_subscriber
# start_subscriber OUT: mosquitto_sub on every station's state, QoS 1, a line a message in OUT,
# once it has its subscription (a probe of its own has come back).
start_subscriber() {
    mosquitto_sub -h 127.0.0.1 -p "$BROKER_PORT" -q 1 -t 'bench/bench/+/+/state' \
        -F '%U %t %p' >"$1" 2>"$1.err" &
    SUB_PID=$!
    wait_until "$SUB_PID" "$1.err" "mosquitto_sub did not subscribe." probe_back "$1"
}
# probe_back OUT: a probe published on a state topic is in OUT.
probe_back() {
    mosquitto_pub -h 127.0.0.1 -p "$BROKER_PORT" -t bench/bench/probe/0/state -m probe
    grep -q ' probe$' "$1"
}

# mqtt_section FILE PORT SPOOL LIMIT: kt84v-serve's configuration publishes under bench/.
mqtt_section() {
    printf '\n[mqtt]\nbroker=mqtt://127.0.0.1:%s\ntopic=bench\nspool=%s\nspool-limit=%s\n' \
        "$2" "$3" "$4" >>"$1"
}

# metric NAME: its value in /metrics.
metric() {
    curl -sf "http://$METRICS/metrics" | awk -v n="$1" '$1 == n { print $2 }'
}

now_us() { echo "${EPOCHREALTIME/[.,]/}"; }

# io_waited: the µs some task of the machine has waited on I/O since boot, and the time now in
# µs; io_share BEFORE: that share of the time since BEFORE (io_waited's), in %. Beside a figure
# that waits on the disk, what else of the machine was there too.
io_waited() { echo "$(awk '/^some/ { sub("total=", "", $5); print $5 }' /proc/pressure/io) $(now_us)"; }
io_share() {
    local before=$1 after
    after=$(io_waited)
    awk -v b="$before" -v a="$after" 'BEGIN { split(b, x, " "); split(a, y, " "); printf "%.1f", 100 * (y[1] - x[1]) / (y[2] - x[2]) }'
}

latency() {
    local t0 t1 n median p99 min max io
    start_lines 4 "$rate" 1,2,3,4,5,6,7,8
    start_subscriber "$tmp/latency.sub"
    write_config "$tmp/serve.ini" 1 "$rate" 1-8
    mqtt_section "$tmp/serve.ini" "$BROKER_PORT" "$tmp/latency.db" 100MB
    start_serve "$tmp/serve.ini"
    sleep "$warmup"
    t0=$(now_us)
    io=$(io_waited)
    sleep "$latency_seconds"
    t1=$(now_us)
    io=$(io_share "$io")
    stop_serve
    stop_subscriber
    read -r n median p99 min max < <(analyse latency "$tmp/latency.sub" "$t0" "$t1")
    [ "$n" -gt 0 ] || { cat "$tmp/serve.err" >&2; echo "No state message came." >&2; exit 1; }
    printf 'answer to subscriber on loopback, 4 lines of 8 at %d baud, interval 1, over %d s:\n' \
        "$rate" "$latency_seconds"
    printf '  %d state messages: median %s ms, 99th percentile %s ms, min %s, max %s\n' \
        "$n" "$median" "$p99" "$min" "$max"
    printf '  (mosquitto_sub'\''s receipt time less the sample'\''s "time", which is in whole ms: 0 to 1 ms too long)\n'
    printf '  some task of the machine waited on I/O %s %% of the time meanwhile (/proc/pressure/io)\n' "$io"
}

load() {
    local hz t0 ok0 t1 ok1 serve0 serve1 broker0 broker1 backlog window replayed topics missing
    local repeated n median p99 min max io
    start_lines 8 "$rate" 1,2,3,4,5,6,7,8
    start_subscriber "$tmp/load.sub"
    write_config "$tmp/serve.ini" 0 "$rate" 1-8
    mqtt_section "$tmp/serve.ini" "$BROKER_PORT" "$tmp/load.db" 100MB
    start_serve "$tmp/serve.ini"
    sleep "$warmup"
    hz=$(getconf CLK_TCK)
    serve0=$(cpu_ticks "$SERVE_PID")
    broker0=$(cpu_ticks "$BROKER_PID")
    read -r t0 ok0 < <(scrape ok)
    io=$(io_waited)
    sleep "$load_seconds"
    read -r t1 ok1 < <(scrape ok)
    io=$(io_share "$io")
    serve1=$(cpu_ticks "$SERVE_PID")
    broker1=$(cpu_ticks "$BROKER_PID")
    backlog=$(metric kt84v_spool_samples)
    stop_serve
    stop_subscriber
    read -r window replayed topics missing repeated < <(analyse load "$tmp/load.sub" "$t0" "$t1")
    read -r n median p99 min max < <(analyse latency "$tmp/load.sub" "$t0" "$t1")
    awk -v r="$rate" -v s="$load_seconds" -v w="$window" -v ok=$((ok1 - ok0)) -v t=$((t1 - t0)) \
        -v rp="$replayed" -v tp="$topics" -v m="$missing" -v rep="$repeated" -v b="$backlog" \
        -v hz="$hz" -v st=$((serve1 - serve0)) -v bt=$((broker1 - broker0)) 'BEGIN {
        printf "64 modules, 8 lines of 8 at %d baud, interval 0, over %d s:\n", r, s
        printf "  state messages at the subscriber  %7.1f a second (%d, %d of them replayed)\n", w / (t / 1e6), w, rp
        printf "  samples in /metrics (ok / 2)      %7.1f a second\n", ok / 2 / (t / 1e6)
        printf "  subscriber / metrics: %.3f; in the spool at the end: %d; over the whole run, %d stations, seqs missing %d, repeated %d\n",
               w / (ok / 2), b, tp, m, rep
        printf "  kt84v-serve %.2f %% of one core, mosquitto %.2f %%\n", 100 * st / hz / s, 100 * bt / hz / s }'
    printf '  answer to subscriber meanwhile, %d state messages: median %s ms, 99th percentile %s ms, min %s, max %s\n' \
        "$n" "$median" "$p99" "$min" "$max"
    printf '  some task of the machine waited on I/O %s %% of the time meanwhile (/proc/pressure/io)\n' "$io"
}

spool() {
    local batch n store_s db wal remove_s io
    printf 'the spool alone (bench_spool: 64 modules'\'' samples, WAL, synchronous=FULL), on %s (%s):\n' \
        "$(df --output=fstype "$tmp" | tail -n 1)" "$(df --output=source "$tmp" | tail -n 1)"
    printf '  %5s  %9s  %9s  %9s  %15s  %12s  %16s  %11s\n' batch samples stored/s removed/s \
        "database bytes" "its WAL bytes" "both per million" "I/O waits"
    for batch in 1 64; do
        io=$(io_waited)
        read -r n store_s db wal remove_s < <("$BUILD/bench/bench_spool" "$tmp/spool.db" \
            "$spool_samples" "$batch")
        awk -v b="$batch" -v n="$n" -v s="$store_s" -v d="$db" -v w="$wal" -v r="$remove_s" \
            -v io="$(io_share "$io")" 'BEGIN {
            printf "  %5d  %9d  %9.0f  %9.0f  %15d  %12d  %16.0f  %9s %%\n", b, n, n / s, n / r, d, w, (d + w) * 1e6 / n, io }'
    done
    printf '  (the WAL'\''s size is the spool'\''s cap on it, whatever the samples: per million holds from about a million on;\n'
    printf '  I/O waits: the share of the time some task of the machine waited on I/O, bench_spool among them)\n'
    rm -f "$tmp/spool.db"*
}

# full_run LIMIT SPOOL WHO: kt84v-serve with the broker away and SPOOL limited to LIMIT, until it
# drops its first and hold_seconds more; prints a row of the table.
full_run() {
    local limit=$1 spool=$2 who=$3 start first i samples dropped bytes
    write_config "$tmp/serve.ini" 0 "$rate" 1-8
    mqtt_section "$tmp/serve.ini" "$(free_ports 1)" "$spool" "$limit"
    start=$(now_us)
    start_serve "$tmp/serve.ini"
    for ((i = 0; i < 10 * fill_timeout; i++)); do
        [ "$(metric kt84v_spool_dropped_total)" -gt 0 ] && break
        sleep 0.1
    done
    [ "$(metric kt84v_spool_dropped_total)" -gt 0 ] ||
        { echo "The spool did not reach $limit in $fill_timeout s." >&2; exit 1; }
    first=$(now_us)
    sleep "$hold_seconds"
    samples=$(metric kt84v_spool_samples)
    dropped=$(metric kt84v_spool_dropped_total)
    bytes=$(cat "$spool" "$spool-wal" 2>/dev/null | wc -c)
    memory_row "$limit ($who)" "$(awk -v t=$((first - start)) 'BEGIN { printf "%.0f", t / 1e6 }')" \
        "$samples" "$dropped" "$bytes"
    stop_serve
}

# memory_row WHAT SECONDS SAMPLES DROPPED BYTES: kt84v-serve's memory now, beside the rest.
memory_row() {
    printf '  %-30s  %13s  %13s  %8s  %14s  %8s  %8s\n' "$@" \
        "$(awk '/^VmRSS:/ { print $2 }' "/proc/$SERVE_PID/status")" \
        "$(awk '/^VmHWM:/ { print $2 }' "/proc/$SERVE_PID/status")"
}

full_spool() {
    local limit n
    start_lines 8 "$rate" 1,2,3,4,5,6,7,8
    printf 'kt84v-serve with the broker away, 64 modules (8 lines of 8 at %d baud, interval 0), at its first drop and %d s more:\n' \
        "$rate" "$hold_seconds"
    printf '  %-30s  %13s  %13s  %8s  %14s  %8s  %8s\n' "spool-limit (filled by)" \
        "s to 1st drop" "spool samples" dropped "db + WAL bytes" "VmRSS kB" "VmHWM kB"
    full_run 1MB "$tmp/full.db" kt84v-serve
    rm -f "$tmp/full.db"*
    for limit in 5 100; do
        n=$("$BUILD/bench/bench_spool" --fill "$tmp/full.db" $((limit * 1000 * 1000)))
        full_run "${limit}MB" "$tmp/full.db" "$n by bench_spool"
        rm -f "$tmp/full.db"*
    done
    write_config "$tmp/serve.ini" 0 "$rate" 1-8
    start_serve "$tmp/serve.ini"
    sleep $((warmup + hold_seconds))
    memory_row "without [mqtt]" "" "" "" ""
    stop_serve
}

start_broker
latency
load
stop_lines
spool
full_spool
stop_lines
