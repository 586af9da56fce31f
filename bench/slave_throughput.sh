#!/usr/bin/env bash
# Slave throughput over TCP on 127.0.0.1, side by side: a plain libmodbus server loop (select over
# the connections, modbus_receive/modbus_reply), a pymodbus server (Debian's python3-pymodbus)
# and the full Tarrabel program in slave mode with its window shown (offscreen). Load from
# bench/modbus_load (libmodbus masters, one request in flight each).
#
#   ROUNDS=5 bench/slave_throughput.sh [SECONDS] [FUNCTIONS...]    defaults: 5 s, read-regs
#
# Each row is measured in ROUNDS rounds (default 5) of SECONDS per server; within a round the
# servers run one after the other, in an order that turns from round to round. A virtual
# machine's speed drifts by 10-20% over minutes, so one long run per server compares different
# machines; the medians of short interleaved rounds, and the median of the per-round ratios,
# compare like with like. Beside requests per second each row gives the server's own CPU time
# per request (user + system, from /proc), which does not depend on how fast the load is, and how
# often per request its main thread went to sleep waiting for input (voluntary context switches).
#
# With two or more cores the server runs on core 0 and the load on the others (taskset), so that
# each server has a core of its own and the figures do not depend on how the scheduler mixes them.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
shift || true
functions=("${@:-read-regs}")
[ ${#functions[@]} -gt 0 ] || functions=(read-regs)
rounds=${ROUNDS:-5}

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
log=$(mktemp)
results=$(mktemp)
trap 'rm -f "$log" "$results"' EXIT

start_server() { # name -> sets server_pid, port
    port=$(free_port)
    : > "$log"
    case $1 in
        libmodbus) "${server_cpu[@]}" "$bin/tests/modbus_peer" slave-tcp "$port" > "$log" 2>&1 & ;;
        tarrabel) QT_QPA_PLATFORM=offscreen "${server_cpu[@]}" "$bin/bench/tarrabel_slave" "$port" > "$log" 2>&1 & ;;
        pymodbus) "${server_cpu[@]}" /usr/bin/python3 bench/pymodbus_server.py "$port" > "$log" 2>&1 & ;;
    esac
    server_pid=$!
    for _ in $(seq 100); do
        grep -q listening "$log" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "server $1 did not start" >&2
    cat "$log" >&2
    return 1
}

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; } # utime + stime of the process
# How often the server went to sleep waiting for input: each time, a master's send had to wake it.
sleeps() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }

servers=(libmodbus tarrabel pymodbus)
for function in "${functions[@]}"; do
    for masters in 1 4; do
        for round in $(seq "$rounds"); do
            for k in 0 1 2; do
                server=${servers[$(( (round + k) % 3 ))]}
                start_server "$server"
                before=$(cpu_ticks "$server_pid")
                slept=$(sleeps "$server_pid")
                line=$("${load_cpu[@]}" "$bin/bench/modbus_load" 127.0.0.1 "$port" "$masters" "$seconds" "$function" || true)
                after=$(cpu_ticks "$server_pid")
                slept=$(( $(sleeps "$server_pid") - slept ))
                kill "$server_pid"; wait "$server_pid" 2>/dev/null || true
                echo "round=$round server=$server $line cpu_ticks=$(( after - before )) sleeps=$slept"
                echo "$function $masters $round $server $line cpu_ticks=$(( after - before )) sleeps=$slept" >> "$results"
            done
        done
    done
done

# Medians per row and server, and the median of the per-round ratios Tarrabel / libmodbus.
/usr/bin/python3 - "$results" "$(getconf CLK_TCK)" <<'EOF'
import re, statistics, sys
ticks_per_s = int(sys.argv[2])
rows = {}
for line in open(sys.argv[1]):
    function, masters, rnd, server = line.split()[:4]
    f = dict(re.findall(r'(\w+)=([\d.]+)', line))
    if "rps" not in f:  # the load could not run against this server: its line says why
        print(f"no figures: {line.strip()}", file=sys.stderr)
        continue
    rows.setdefault((function, int(masters)), {}).setdefault(server, {})[int(rnd)] = f
for (function, masters), by_server in rows.items():
    print(f"\nfunction={function} masters={masters}")
    for server in ("libmodbus", "pymodbus", "tarrabel"):
        runs = list(by_server.get(server, {}).values())
        if not runs:
            continue
        med = lambda key: statistics.median(float(r[key]) for r in runs)
        cpu = statistics.median(float(r["cpu_ticks"]) * 1e6 / ticks_per_s / max(1.0, float(r["requests"]))
                                for r in runs)
        sleeps = statistics.median(float(r["sleeps"]) / max(1.0, float(r["requests"])) for r in runs)
        errors = sum(int(r["errors"]) for r in runs)
        print(f"  {server:9} rps={med('rps'):.0f} (from {min(float(r['rps']) for r in runs):.0f} "
              f"to {max(float(r['rps']) for r in runs):.0f}) p50_us={med('p50_us'):.1f} "
              f"p99_us={med('p99_us'):.1f} cpu_us_per_request={cpu:.1f} "
              f"sleeps_per_request={sleeps:.2f} errors={errors}")
    t, l = by_server.get("tarrabel", {}), by_server.get("libmodbus", {})
    ratios = [float(t[r]["rps"]) / float(l[r]["rps"]) for r in sorted(t) if r in l and float(l[r]["rps"]) > 0]
    if ratios:
        print(f"  ratio tarrabel/libmodbus function={function} masters={masters}: "
              f"median {statistics.median(ratios):.2f} (rounds: {' '.join(f'{x:.2f}' for x in ratios)})")
EOF
