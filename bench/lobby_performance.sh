#!/usr/bin/env bash
# The lobby's performance figures: CPU use of the idle lobby window under Xvfb (after its first
# refresh, nothing running, and again once it is back from a game it hosted), and the time a
# refresh takes with N answering and M silent hosts against the real list server (every host is
# pinged at once: about 1.5 s when any is silent, one round trip otherwise; bench/lobby_refresh.sh
# times lists of up to 10,000 games). Needs root: it runs in a network namespace of its own, so
# the list server can take port 80, which the lobby always asks.
# Usage: bench/lobby_performance.sh [idle-seconds] [answering] [silent] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
answering=${2:-20}
silent=${3:-2}
rounds=${4:-3}
build=${VOIDRUN_BUILD:-build}
[ -x "$build/bin/voidrun" ] && [ -x "$build/bin/lobby_refresh_bench" ] || scripts/build.sh
if [ "${VOIDRUN_IN_NETNS:-}" != 1 ]; then
    [ "$(id -u)" -eq 0 ] || { echo "lobby_performance: needs root (port 80, network namespace)" >&2; exit 1; }
    VOIDRUN_IN_NETNS=1 exec unshare --net "$0" "$@"
fi
ip link set lo up

work=$(mktemp -d /tmp/voidrun-lobby-bench-XXXXXX)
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
        [ $SECONDS -lt $deadline ] || { echo "lobby_performance: timed out: $2" >&2; exit 1; }
        sleep 0.1
    done
}

# --- refresh time
"$build/bin/voidrun-listserver" --listen 127.0.0.1 --port 0 --db "$work/refresh.db" --user root \
    >"$work/refresh-listserver.log" 2>&1 &
pids+=($!)
wait_for 10 'grep -q "listening on" "$work/refresh-listserver.log"'
port=$(grep -o 'listening on 127.0.0.1:[0-9]*' "$work/refresh-listserver.log" | sed 's/.*://')
echo "== refresh with $answering answering and $silent silent hosts, $rounds rounds"
"$build/bin/lobby_refresh_bench" "$port" "$answering" "$silent" "$rounds"
echo "== refresh with $answering answering hosts only"
"$build/bin/voidrun-listserver" --listen 127.0.0.1 --port 0 --db "$work/answering.db" \
    --user root >"$work/answering-listserver.log" 2>&1 &
pids+=($!)
wait_for 10 'grep -q "listening on" "$work/answering-listserver.log"'
port=$(grep -o 'listening on 127.0.0.1:[0-9]*' "$work/answering-listserver.log" | sed 's/.*://')
"$build/bin/lobby_refresh_bench" "$port" "$answering" 0 "$rounds" | tail -1

# --- idle lobby under Xvfb
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
wait_for 10 'test -s "$work/display"'
export DISPLAY=":$(cat "$work/display")" SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11
"$build/bin/voidrun-listserver" --listen 127.0.0.1 --port 80 --db "$work/idle.db" --user root \
    >"$work/idle-listserver.log" 2>&1 &
pids+=($!)
wait_for 10 'grep -q "listening on" "$work/idle-listserver.log"'
mkdir "$work/lobby"
cp "$build/bin/voidrun" "$work/lobby/"
printf '[Graphics]\nUseDirectX=0\n[User]\nPlayer=Idle\nGame=Idle Bench\n' >"$work/lobby/settings.ini"
VOIDRUN_STATUS=1 "$work/lobby/voidrun" >"$work/lobby.log" 2>&1 &
lobby=$!
pids+=($lobby)
wait_for 15 'grep -q listgames "$work/idle-listserver.log"'
sleep 3
ticks=$(getconf CLK_TCK)
# cpu_over SECONDS: the lobby's CPU use over that long, percent of one core.
cpu_over() {
    local u0 s0 u1 s1 t0 t1
    read -r u0 s0 < <(awk '{print $14, $15}' /proc/$lobby/stat)
    t0=$(date +%s.%N)
    sleep "$1"
    read -r u1 s1 < <(awk '{print $14, $15}' /proc/$lobby/stat)
    t1=$(date +%s.%N)
    awk -v u0="$u0" -v s0="$s0" -v u1="$u1" -v s1="$s1" -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
        'BEGIN {printf "%.2f", 100 * ((u1 + s1) - (u0 + s0)) / hz / (t1 - t0)}'
}
echo "== idle lobby under Xvfb"
echo "CPU use: $(cpu_over "$seconds")% of one core over ${seconds} s (target: at most 2%)"

# --- the same lobby back from a game it hosted (Host Game, then Esc in the game)
if command -v xdotool >/dev/null; then
    window=$(xdotool search --all --pid "$lobby" --name "^Voidrun - Server List$" | head -1)
    xdotool mousemove --window "$window" 367 22 sleep 0.1 click 1
    wait_for 15 'grep -q "players=1" "$work/lobby.log"'
    game=$(xdotool search --all --onlyvisible --pid "$lobby" --name "^Starbrawl  v1.2$" | head -1)
    xdotool windowfocus --sync "$game" 2>/dev/null
    xdotool key Escape
    wait_for 15 'test "$(grep -cE "^lobby status: (No games found|Done)\.$" "$work/lobby.log")" -ge 2'
    sleep 3
    echo "== idle lobby under Xvfb, back from a hosted game"
    echo "CPU use: $(cpu_over "$seconds")% of one core over ${seconds} s (target: at most 2%)"
fi
kill -TERM "$lobby"
wait "$lobby" && echo "closed by SIGTERM with exit code 0"
