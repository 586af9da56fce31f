#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: an optimised build, and a
# build with AddressSanitizer and UndefinedBehaviorSanitizer; then runs the fuzz targets briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
run_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DTARRABEL_WERROR=ON "$@"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== release build =="
run_suite build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== sanitizer build (ASan + UBSan) =="
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The release run soaks the slave for a full minute; under the sanitizers a third of it will do.
TARRABEL_SOAK_SECONDS=20 run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DTARRABEL_SANITIZE=ON

echo "== fuzz targets (libFuzzer, ASan + UBSan), a few seconds each =="
cmake -S fuzz -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/fuzz -j "$jobs"
ctest --test-dir build/fuzz --output-on-failure -j "$jobs"
