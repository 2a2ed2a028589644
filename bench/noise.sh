#!/usr/bin/env bash
# A burst of line noise: the real window with its port open on a pseudo-terminal that carries
# random bytes as fast as it takes them for 30 s, then a read of CH1 that the module answers;
# prints the memory before, at the end and after, and how long the answer took (waiting at most
# 600 s for it). Usage: bench/noise.sh [seconds] [longest wait in seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
BUILD=${BUILD:-build/bench}
configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
QT_QPA_PLATFORM=offscreen "$BUILD/bench/bench_noise" "${1:-30}" "${2:-600}"
