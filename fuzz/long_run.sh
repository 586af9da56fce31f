#!/usr/bin/env bash
# Runs every fuzz target for SECONDS (default 600) and reports executions and crashes.
#
#   fuzz/long_run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
cmake -S fuzz -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build/fuzz -j "$(nproc)" > /dev/null
for target in fuzz_master_ascii fuzz_master_rtu fuzz_master_tcp fuzz_slave_ascii fuzz_slave_rtu \
              fuzz_slave_tcp fuzz_config fuzz_values; do
    work=build/fuzz/long-$target
    mkdir -p "$work" build/fuzz/artifacts
    log=build/fuzz/long-$target.log
    if build/fuzz/$target -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix=build/fuzz/artifacts/ "$work" fuzz/corpus/$target > "$log" 2>&1; then
        outcome="no crash"
    else
        outcome="CRASH (see $log)"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: $runs executions in ${seconds}s, $outcome"
done
