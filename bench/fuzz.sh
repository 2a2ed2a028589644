#!/usr/bin/env bash
# Runs every fuzzer longer than ./test does (default 300 s each) and prints its executions and
# coverage. Usage: bench/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

seconds=${1:-300}
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build build/fuzz -DKT84V_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
for fuzzer in fuzz_hextext fuzz_decoder fuzz_simmodule fuzz_transaction fuzz_rfc2217; do
    corpus=build/fuzz/tests/fuzz/corpus/$fuzzer
    mkdir -p "$corpus"
    log=build/fuzz/$fuzzer.log
    build/fuzz/tests/fuzz/$fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$corpus" "tests/fuzz/seeds/$fuzzer" >"$log" 2>&1 || {
        echo "$fuzzer found a fault: see $log"
        exit 1
    }
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)
    printf '%-16s %s s: %s executions, coverage %s edges, %s features, corpus %s inputs\n' \
        "$fuzzer" "$seconds" \
        "$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")" \
        "$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$done_line")" \
        "$(sed -E 's/.* ft: ([0-9]+).*/\1/' <<<"$done_line")" \
        "$(sed -E 's/.* corp: ([0-9]+).*/\1/' <<<"$done_line")"
done
