#!/usr/bin/env bash
# The idle hosting game window drawn by the accelerated engine on a private Xvfb display: passes
# per second and CPU use, against a bare clear-and-present loop at 100 frames a second measured in
# the same run on the same display (the target: >= 99 passes/s, CPU <= 1.2 x the bare loop's).
# Usage: bench/accelerated_idle.sh [seconds]   (builds first if needed)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
bin=${VOIDRUN_BIN:-build/bin/voidrun}
bare=${VOIDRUN_BARE_LOOP:-build/bin/voidrun_bare_present_loop}
[ -x "$bin" ] && [ -x "$bare" ] || scripts/build.sh
fifo=$(mktemp -u); mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
xpid=$!
log=$(mktemp)
pid=""
trap 'kill $pid $xpid 2>/dev/null || true; rm -f "$fifo" "$log"' EXIT
read -r display <"$fifo"
export DISPLAY=":$display" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
ticks=$(getconf CLK_TCK)

# CPU use of process $1 over $seconds, in % of one core.
cpu_of() {
  local u0 s0 u1 s1 t0 t1
  read -r u0 s0 < <(awk '{print $14, $15}' /proc/$1/stat)
  t0=$(date +%s.%N)
  sleep "$seconds"
  read -r u1 s1 < <(awk '{print $14, $15}' /proc/$1/stat)
  t1=$(date +%s.%N)
  awk -v u0="$u0" -v s0="$s0" -v u1="$u1" -v s1="$s1" -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
    'BEGIN {printf "%.1f", 100 * ((u1 + s1) - (u0 + s0)) / hz / (t1 - t0)}'
}

"$bare" $((seconds + 4)) 2>>"$log" &
pid=$!
sleep 2
bare_cpu=$(cpu_of $pid)
wait $pid || true

VOIDRUN_STATUS=1 "$bin" --host --player Idle 2>>"$log" &
pid=$!
sleep 2  # start-up and the first counting window
lines0=$(grep -c '^status' "$log" || true)
game_cpu=$(cpu_of $pid)
kill -TERM $pid; wait $pid || true
pid=""

grep -E 'drawing with|bare loop: renderer' "$log"
fps=$(grep '^status' "$log" | tail -n +"$((lines0 + 1))" | head -n "$seconds" |
      sed -E 's/.*fps=([0-9]+).*/\1/' | awk '{s+=$1; n++; if (min==""||$1<min) min=$1} END {if (n) printf "%.1f (lowest %d, %d windows)", s/n, min, n}')
echo "passes per second: $fps"
echo "CPU use: game ${game_cpu}% of one core, bare clear-and-present loop ${bare_cpu}%," \
     "ratio $(awk -v g="$game_cpu" -v b="$bare_cpu" 'BEGIN {printf "%.2f", g / b}')"
