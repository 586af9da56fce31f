#!/usr/bin/env bash
# Save and Load of a full configuration file (87113 lines, varied values) against cp of the same
# file, medians of RUNS runs each, in one run.
#
#   bench/config_file.sh [RUNS]      default 15
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}

scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build/release -j "$(nproc)" --target config_bench > /dev/null

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
file="$dir/Tarrabel Settings.cfg"
result=$(QT_QPA_PLATFORM=offscreen build/release/bench/config_bench "$file" "$runs" 2>/dev/null)

times=()
for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    cp "$file" "$dir/copy.cfg"
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
done
cp_us=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")

echo "file: $(stat -c %s "$file") bytes, $(wc -l < "$file") lines"
echo "$result cp_ms=$(awk -v u="$cp_us" 'BEGIN { printf "%.1f", u / 1000 }')"
awk -v r="$result" -v u="$cp_us" 'BEGIN {
    split(r, f, /[ =]/); save = f[2]; load = f[4]; cp = u / 1000;
    printf "save/cp = %.1f (goal 4 or less), load/cp = %.1f (goal 6 or less)\n", save / cp, load / cp }'
