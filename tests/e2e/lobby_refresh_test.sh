#!/usr/bin/env bash
# A refresh of 100 listed games, 50 of them silent, against the real list server and 50 real UDP
# game hosts on loopback: the lobby lists exactly the 50 that answer, in the list's order, and
# ends in "Done." with no box. Runs in a network namespace of its own.
# Usage: lobby_refresh_test.sh VOIDRUN_LISTSERVER LOBBY_REFRESH_BENCH. Exit code 77: skipped.
set -uo pipefail

listserver=$1
refresh=$2
if [ "${VOIDRUN_IN_NETNS:-}" != 1 ]; then
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root for a network namespace"; exit 77; }
    VOIDRUN_IN_NETNS=1 exec unshare --net "$0" "$@"
fi
ip link set lo up

. "$(dirname "$0")/xvfb_session.sh"
begin_session voidrun-lobby-refresh-e2e

# Limits above the 100 games that one client registers here; no sweep or grace drops one meanwhile.
"$listserver" --listen 127.0.0.1 --port 0 --db "$work/games.db" --user root \
    --max-games-per-address 1000 --pings-per-address 100000 --grace 3600 --sweep-interval 3600 \
    >"$work/listserver.log" 2>&1 &
pids+=($!)
wait_for 30 "the list server" 'grep -q "listening on" "$work/listserver.log"'
port=$(grep -o 'listening on 127.0.0.1:[0-9]*' "$work/listserver.log" | sed 's/.*://')

"$refresh" "$port" 50 50 0 check >"$work/refresh.log" 2>&1 || fail "the refresh of 100 games"
grep -q 'registered 100 games' "$work/refresh.log" || fail "the list server did not take 100 games"
cat "$work/refresh.log"
wait_for 30 "the removal of the 50 silent games" \
    'grep -q "removegames.*removed 50 of 50" "$work/listserver.log"'
echo "PASS"
