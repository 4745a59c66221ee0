#!/usr/bin/env bash
# List-server throughput: 1,000 listed games, 16 concurrent lobbies asking "listgames" on loopback.
# Prints requests/s and latency percentiles. Not run in CI.
#
#   bench/listserver_throughput.sh            # uses ./build (configured with benchmarks on)
#   BUILD_DIR=/path SECONDS_TO_RUN=20 CONNECTIONS=16 GAMES=1000 bench/listserver_throughput.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
games=${GAMES:-1000}
connections=${CONNECTIONS:-16}
seconds=${SECONDS_TO_RUN:-10}

cmake -S "$root" -B "$build" -DVOIDRUN_BENCH=ON >/dev/null
cmake --build "$build" --target voidrun-listserver listserver_load -j"$(nproc)" >/dev/null

work=$(mktemp -d)
server_pid=""
cleanup() {
    if [[ -n "$server_pid" ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

source "$root/bench/listserver_start.sh"
start_listserver

echo "voidrun-listserver on 127.0.0.1:$port, $(nproc) CPUs"
"$build/bin/listserver_load" --port "$port" --seed "$games"
"$build/bin/listserver_load" --port "$port" --connections "$connections" --seconds "$seconds"
