#!/usr/bin/env bash
# List-server robustness figures on loopback: its resident memory through a header flood, and the
# latency of real list requests while hundreds of connections trickle one byte every few seconds.
# Prints the figures. Not run in CI; run it inside a private network namespace, e.g.
#   unshare --net bash -c 'ip link set lo up; bench/listserver_abuse.sh'
#
#   BUILD_DIR=/path FLOOD_MB=300 TRICKLE=500 INTERVAL=4 SECONDS_TO_RUN=20 bench/listserver_abuse.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
flood_mb=${FLOOD_MB:-300}
trickle=${TRICKLE:-500}
interval=${INTERVAL:-4}
seconds=${SECONDS_TO_RUN:-20}
games=${GAMES:-1000}

cmake -S "$root" -B "$build" -DVOIDRUN_BENCH=ON >/dev/null
cmake --build "$build" --target voidrun-listserver listserver_load listserver_abuse \
    -j"$(nproc)" >/dev/null

# The trickling connections come from 127.2.x.y, one address each (all of 127/8 is loopback).
work=$(mktemp -d)
server_pid=""
sampler_pid=""
trickle_pid=""
cleanup() {
    for pid in "$trickle_pid" "$sampler_pid" "$server_pid"; do
        if [[ -n "$pid" ]]; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT

source "$root/bench/listserver_start.sh"
start_listserver
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$server_pid/status"; }

echo "voidrun-listserver on 127.0.0.1:$port (pid $server_pid), $(nproc) CPUs"
"$build/bin/listserver_load" --port "$port" --seed "$games"
# A few list requests first, so "idle" includes what serving at all costs.
"$build/bin/listserver_load" --port "$port" --connections 4 --seconds 1 --warmup 0 >/dev/null
idle=$(rss_kb)

# Header flood, the server's memory sampled every 20 ms.
( peak=0; while kill -0 "$server_pid" 2>/dev/null; do
      r=$(rss_kb); (( r > peak )) && peak=$r && echo "$peak" >"$work/peak"; sleep 0.02
  done ) &
sampler_pid=$!
"$build/bin/listserver_abuse" --port "$port" --flood-mb "$flood_mb"
sleep 1
kill "$sampler_pid" 2>/dev/null || true
wait "$sampler_pid" 2>/dev/null || true
sampler_pid=""
after=$(rss_kb)
peak=$(cat "$work/peak" 2>/dev/null || echo "$idle")
echo "memory: idle ${idle} KB, peak during the flood ${peak} KB (+$(( (peak - idle) / 1024 )) MB)," \
     "1 s after it ${after} KB (+$(( (after - idle) / 1024 )) MB)"
list=$("$build/bin/listserver_load" --port "$port" --connections 1 --seconds 1 --warmup 0 |
       sed -n 's/^requests: \([0-9]*\) ok.*/\1/p')
echo "after the flood: $list list requests answered in 1 s"

# Slow connections while real requests are timed.
"$build/bin/listserver_abuse" --port "$port" --trickle "$trickle" --interval "$interval" \
    --seconds $(( seconds + 10 )) >"$work/trickle.log" &
trickle_pid=$!
sleep 5
echo "while $trickle connections trickle one byte every ${interval} s:"
"$build/bin/listserver_load" --port "$port" --connections 4 --seconds "$seconds" --warmup 1 |
    grep -E '^(requests|latency)'
wait "$trickle_pid" || true
trickle_pid=""
cat "$work/trickle.log"
