#!/usr/bin/env bash
# Slave throughput over TCP on 127.0.0.1, side by side in one run: a plain libmodbus server loop
# (select over the connections, modbus_receive/modbus_reply), a pymodbus server (Debian's
# python3-pymodbus) and the full Tarrabel program in slave mode with its window shown
# (offscreen). Load from bench/modbus_load (libmodbus masters,
# one request in flight each).
#
#   bench/slave_throughput.sh [SECONDS] [FUNCTIONS...]    defaults: 5, read-regs
#
# With two or more cores the server runs on core 0 and the load on the others (taskset), so that
# each server has a core of its own and the figures do not depend on how the scheduler mixes them.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
shift || true
functions=("${@:-read-regs}")
[ ${#functions[@]} -gt 0 ] || functions=(read-regs)

scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build/release -j "$(nproc)" --target modbus_load tarrabel_slave modbus_peer > /dev/null

bin=build/release
server_cpu=()
load_cpu=()
if [ "$(nproc)" -ge 2 ] && command -v taskset > /dev/null; then
    server_cpu=(taskset -c 0)
    load_cpu=(taskset -c "1-$(( $(nproc) - 1 ))")
fi
free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

start_server() { # name -> sets server_pid, port
    port=$(free_port)
    case $1 in
        libmodbus) "${server_cpu[@]}" "$bin/tests/modbus_peer" slave-tcp "$port" > /tmp/tarrabel-bench-server.log 2>&1 & ;;
        tarrabel) QT_QPA_PLATFORM=offscreen "${server_cpu[@]}" "$bin/bench/tarrabel_slave" "$port" > /tmp/tarrabel-bench-server.log 2>&1 & ;;
        pymodbus) "${server_cpu[@]}" /usr/bin/python3 bench/pymodbus_server.py "$port" > /tmp/tarrabel-bench-server.log 2>&1 & ;;
    esac
    server_pid=$!
    for _ in $(seq 100); do
        grep -q listening /tmp/tarrabel-bench-server.log 2>/dev/null && return 0
        sleep 0.05
    done
    echo "server $1 did not start" >&2
    cat /tmp/tarrabel-bench-server.log >&2
    return 1
}

declare -A rps
for function in "${functions[@]}"; do
    for masters in 1 4; do
        for server in libmodbus pymodbus tarrabel; do
            start_server "$server"
            line=$("${load_cpu[@]}" "$bin/bench/modbus_load" 127.0.0.1 "$port" "$masters" "$seconds" "$function" || true)
            kill "$server_pid"; wait "$server_pid" 2>/dev/null || true
            echo "server=$server $line"
            rps[$server]=$(sed -E 's/.* rps=([0-9]+).*/\1/' <<< "$line")
        done
        awk -v t="${rps[tarrabel]}" -v l="${rps[libmodbus]}" -v f="$function" -v m="$masters" \
            'BEGIN { printf "ratio tarrabel/libmodbus function=%s masters=%d: %.2f\n", f, m, t / l }'
    done
done
