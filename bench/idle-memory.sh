#!/usr/bin/env bash
# What the tool holds while it only waits: under Xvfb, with a simulated module attached and the
# port open, its resident memory after some idle seconds, beside that of a bare Qt Widgets window
# built from the main window's form (same size, same widgets, nothing else), and their ratio.
# Usage: bench/idle-memory.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
. scripts/demo.sh
. scripts/xvfb.sh

seconds=${1:-10}
start_idle_bench
tool=$TOOL_PID

"$BUILD/bench/bench_barewindow" app/frmmain.ui &
bare=$!
at_exit "kill $bare"
find_window '"bench_barewindow"' >/dev/null

resident_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
sleep "$seconds"
awk -v t="$(resident_kb $tool)" -v b="$(resident_kb $bare)" -v s="$seconds" 'BEGIN {
    printf "resident memory after %d s idle: kt84v-tool with the port open %d kB, bare window of the same size and widgets %d kB, ratio %.2f\n",
           s, t, b, t / b }'
