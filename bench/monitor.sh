#!/usr/bin/env bash
# The monitor window "实时曲线" on the simulated module, headless, settings and HOME in a
# temporary folder: at a 0.2 s interval for a while at 9600 and at 115200 bit/s, the samples a
# second achieved, the spacing's jitter and the GUI thread's CPU; then the resident memory after
# 1, 10 and 60 minutes' worth of samples fed fast through the window.
# Usage: bench/monitor.sh [seconds per rate]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

seconds=${1:-60}
need_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
BUILD=${BUILD:-build/bench}
configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
for rate in 9600 115200; do
    QT_QPA_PLATFORM=offscreen "$BUILD/bench/bench_monitor" rate "$rate" "$seconds"
done
QT_QPA_PLATFORM=offscreen "$BUILD/bench/bench_monitor" memory
