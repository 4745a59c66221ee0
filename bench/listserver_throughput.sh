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

# A free port of the system's choosing; no sweep during the run, so all the games stay listed.
# Every game is seeded from this one address, so its share of the list is raised to hold them all.
"$build/bin/voidrun-listserver" --listen 127.0.0.1 --port 0 --db "$work/bench.db" \
    --sweep-interval 86400 --max-games-per-address "$games" 2>"$work/server.log" &
server_pid=$!
port=""
for _ in $(seq 1 100); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$work/server.log")
    [[ -n "$port" ]] && break
    sleep 0.05
done
if [[ -z "$port" ]]; then
    echo "the list server did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
fi

echo "voidrun-listserver on 127.0.0.1:$port, $(nproc) CPUs"
"$build/bin/listserver_load" --port "$port" --seed "$games"
"$build/bin/listserver_load" --port "$port" --connections "$connections" --seconds "$seconds"
