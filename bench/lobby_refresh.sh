#!/usr/bin/env bash
# The lobby's refresh time against the real list server and real UDP game hosts on loopback:
# 10, 100 and 1,000 listed games of which half are silent, and 10,000 games that all answer.
# Each size gets a list server of its own. Needs root: it runs in a network namespace of its own.
# Usage: bench/lobby_refresh.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
build=${VOIDRUN_BUILD:-build}
[ -x "$build/bin/voidrun-listserver" ] && [ -x "$build/bin/lobby_refresh_bench" ] || scripts/build.sh
if [ "${VOIDRUN_IN_NETNS:-}" != 1 ]; then
    [ "$(id -u)" -eq 0 ] || { echo "lobby_refresh: needs root (network namespace)" >&2; exit 1; }
    VOIDRUN_IN_NETNS=1 exec unshare --net "$0" "$@"
fi
ip link set lo up

work=$(mktemp -d /tmp/voidrun-lobby-refresh-XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
wait_for() { # SECONDS COMMAND
    local deadline=$((SECONDS + $1))
    until eval "$2"; do
        [ $SECONDS -lt $deadline ] || { echo "lobby_refresh: timed out: $2" >&2; exit 1; }
        sleep 0.1
    done
}

# run ANSWERING SILENT
run() {
    local log="$work/listserver-$1-$2.log"
    # Limits above the sizes benched: one client registers every game, and the list server's own
    # sweep and grace never drop a game while the bench runs.
    "$build/bin/voidrun-listserver" --listen 127.0.0.1 --port 0 --db "$work/games-$1-$2.db" \
        --user root --max-games 20000 --max-games-per-address 20000 --pings-per-address 100000 \
        --grace 3600 --sweep-interval 3600 >"$log" 2>&1 &
    pids+=($!)
    wait_for 10 "grep -q 'listening on' '$log'"
    local port
    port=$(grep -o 'listening on 127.0.0.1:[0-9]*' "$log" | sed 's/.*://')
    echo "== $(($1 + $2)) listed games, $2 silent"
    "$build/bin/lobby_refresh_bench" "$port" "$1" "$2" "$rounds"
}

run 5 5
run 50 50
run 500 500
run 10000 0
