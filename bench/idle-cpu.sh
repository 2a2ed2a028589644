#!/usr/bin/env bash
# What the tool costs while it only waits: under Xvfb, with a simulated module attached and the
# port open (so polling every 50 ms), the share of one core it uses over 30 s.
# Usage: bench/idle-cpu.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
. scripts/demo.sh
. scripts/xvfb.sh

seconds=${1:-30}
start_idle_bench
tool=$TOOL_PID

ticks() { awk '{ print $14 + $15 }' "/proc/$tool/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN {
    printf "idle with the port open: %.2f %% of one core over %d s (%d clock ticks of %d a second)\n",
           100 * t / hz / s, s, t, hz }'
