#!/usr/bin/env bash
# The fault soak at length: the real window against the simulated module for 5000 requests in
# virtual time (a few minutes; then its few requests over real timers), printing the peak and
# current memory at every thousand requests.
# Usage: bench/soak.sh [requests]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build build/bench -DCMAKE_BUILD_TYPE=Release >/dev/null
QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=86400000 KT84V_SOAK_REQUESTS="${1:-5000}" \
    KT84V_SOAK_MEMORY=1 \
    build/bench/tests/tst_soak -silent
