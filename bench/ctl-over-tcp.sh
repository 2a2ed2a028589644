#!/usr/bin/env bash
# kt84v-ctl behind a serial device server, each a whole process from fork to exit: the read of
# CH1 and CH2 (0x0028-0x0029, station 1) from the simulated module at 9600 baud on its
# pseudo-terminal directly, through ser2net on 127.0.0.1 as rfc2217:// and as tcp://, and as
# users do it today: socat bridging ser2net's raw port to a pseudo-terminal of its own, started
# fresh for each read, with mbpoll on that (timed from socat's start to mbpoll's exit).
# Interleaved; the goal: rfc2217 within 1.2x of direct, and faster than socat + mbpoll.
# Usage: bench/ctl-over-tcp.sh [runs of each read]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

runs=${1:-20}
rate=9600
. bench/common.sh
bench_build ser2net socat mbpoll
ctl=$BUILD/ctl/kt84v-ctl

. scripts/ser2net.sh

# socat_mbpoll: what a user bridging the raw port runs for one read: socat, its link waited
# for, then mbpoll on it. SOCAT_PID is left for stop_socat, outside the timed part.
SOCAT_PID=
stop_socat() { stop_process SOCAT_PID; }
at_exit stop_socat
socat_mbpoll() {
    local link=$tmp/ttyV
    rm -f "$link"
    socat "pty,link=$link,raw,echo=0" "tcp:127.0.0.1:$RAW_PORT" 2>"$tmp/socat.err" &
    SOCAT_PID=$!
    # Polled without a fork or a sleep, so that the wait ends as the link appears; bounded.
    local deadline=$((${EPOCHREALTIME/[.,]/} + 5000000))
    until [ -e "$link" ]; do
        if ! kill -0 "$SOCAT_PID" 2>/dev/null || ((${EPOCHREALTIME/[.,]/} > deadline)); then
            cat "$tmp/socat.err" >&2
            echo "socat made no $link." >&2
            return 1
        fi
    done
    mbpoll -m rtu -a 1 -b "$rate" -P none -t 4 -r 41 -c 2 -1 "$link"
}

start_sim "$rate" 1
start_ser2net "$DEV" "$tmp"
direct_times=() rfc2217_times=() tcp_times=() bridge_times=()
for ((i = 0; i < runs; i++)); do
    for port in "$DEV" "rfc2217://127.0.0.1:$RFC2217_PORT" "tcp://127.0.0.1:$RAW_PORT"; do
        timed "$tmp/ctl" "$ctl" --port "$port" read temps
        expect "$tmp/ctl" "kt84v-ctl --port $port" "ch1 25.3" "ch2 -20.0"
        case $port in
            /dev/*) direct_times+=("$ELAPSED") ;;
            rfc2217:*) rfc2217_times+=("$ELAPSED") ;;
            *) tcp_times+=("$ELAPSED") ;;
        esac
    done
    timed "$tmp/bridge" socat_mbpoll
    stop_socat
    expect "$tmp/bridge" "socat + mbpoll" $'[41]: \t253' $'[42]: \t65336 (-200)'
    bridge_times+=("$ELAPSED")
done

read -r direct_med direct_min < <(printf '%s\n' "${direct_times[@]}" | median_min)
read -r rfc2217_med rfc2217_min < <(printf '%s\n' "${rfc2217_times[@]}" | median_min)
read -r tcp_med tcp_min < <(printf '%s\n' "${tcp_times[@]}" | median_min)
read -r bridge_med bridge_min < <(printf '%s\n' "${bridge_times[@]}" | median_min)
awk -v r="$rate" -v n="$runs" -v dm="$direct_med" -v dn="$direct_min" \
    -v rm="$rfc2217_med" -v rn="$rfc2217_min" -v tm="$tcp_med" -v tn="$tcp_min" \
    -v bm="$bridge_med" -v bn="$bridge_min" 'BEGIN {
    printf "read of CH1 and CH2 at %d baud behind ser2net on 127.0.0.1, %d runs each, interleaved (median / minimum, fork to exit):\n", r, n
    printf "  kt84v-ctl --port <pseudo-terminal>    %7.2f / %7.2f ms\n", dm, dn
    printf "  kt84v-ctl --port rfc2217://...        %7.2f / %7.2f ms\n", rm, rn
    printf "  kt84v-ctl --port tcp://...            %7.2f / %7.2f ms\n", tm, tn
    printf "  socat (started fresh) + mbpoll        %7.2f / %7.2f ms\n", bm, bn
    printf "  medians rfc2217 / direct: %.2f, tcp / direct: %.2f, rfc2217 / (socat + mbpoll): %.2f\n",
           rm / dm, tm / dm, rm / bm
    printf "  goal: rfc2217 within 1.2x of direct, and faster than socat + mbpoll\n" }'
