#!/usr/bin/env bash
# The slave's requests per second over TCP with both traffic windows shown, against the same run
# with them hidden (4 libmodbus masters reading 100 holding registers).
#
#   bench/monitor_load.sh [SECONDS]     default 5
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}

scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build/release -j "$(nproc)" --target modbus_load tarrabel_slave > /dev/null

bin=build/release
free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
declare -A rps
for windows in hidden shown; do
    port=$(free_port)
    extra=()
    [ "$windows" = shown ] && extra=(monitors)
    QT_QPA_PLATFORM=offscreen "$bin/bench/tarrabel_slave" "$port" "${extra[@]}" > /tmp/tarrabel-bench-monitor.log 2>&1 &
    pid=$!
    for _ in $(seq 100); do grep -q listening /tmp/tarrabel-bench-monitor.log 2>/dev/null && break; sleep 0.05; done
    line=$("$bin/bench/modbus_load" 127.0.0.1 "$port" 4 "$seconds" read-regs)
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "windows=$windows $line"
    rps[$windows]=$(sed -E 's/.* rps=([0-9]+).*/\1/' <<< "$line")
done
awk -v s="${rps[shown]}" -v h="${rps[hidden]}" \
    'BEGIN { printf "shown/hidden = %.2f (goal 0.80 or more)\n", s / h }'
