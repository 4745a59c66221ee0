#!/usr/bin/env bash
# The idle hosting game window drawn by the accelerated engine on a private Xvfb display: passes
# per second and CPU use, against a bare clear-and-present loop at 100 frames a second measured in
# the same seconds on the same display (the target: >= 99 passes/s, CPU <= 1.2 x the bare loop's).
# Usage: bench/accelerated_idle.sh [seconds]   (builds first if needed)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
bin=${VOIDRUN_BIN:-build/bin/voidrun}
bare=${VOIDRUN_BARE_LOOP:-build/bin/voidrun_bare_present_loop}
[ -x "$bin" ] && [ -x "$bare" ] || scripts/build.sh
fifo=$(mktemp -u); mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
xpid=$!
log=$(mktemp)
pid=""
trap 'kill $pid $xpid 2>/dev/null || true; rm -f "$fifo" "$log"' EXIT
read -r display <"$fifo"
export DISPLAY=":$display" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
ticks=$(getconf CLK_TCK)

# CPU seconds (user + system) of process $1 so far, in clock ticks.
ticks_of() { awk '{print $14 + $15}' /proc/$1/stat; }

# Both run at once for the same seconds, so that the machine's changing load meets both alike.
"$bare" $((seconds + 6)) 2>>"$log" &
barepid=$!
VOIDRUN_STATUS=1 "$bin" --host --player Idle 2>>"$log" &
pid="$! $barepid"
gamepid=${pid%% *}
sleep 2  # start-up and the first counting window
lines0=$(grep -c '^status' "$log" || true)
g0=$(ticks_of $gamepid); b0=$(ticks_of $barepid); t0=$(date +%s.%N)
sleep "$seconds"
g1=$(ticks_of $gamepid); b1=$(ticks_of $barepid); t1=$(date +%s.%N)
kill -TERM $gamepid; wait $gamepid || true
wait $barepid || true
pid=""
percent() { awk -v a="$1" -v b="$2" -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
  'BEGIN {printf "%.1f", 100 * (b - a) / hz / (t1 - t0)}'; }
game_cpu=$(percent "$g0" "$g1")
bare_cpu=$(percent "$b0" "$b1")

grep -E 'drawing with|bare loop: renderer' "$log"
fps=$(grep '^status' "$log" | tail -n +"$((lines0 + 1))" | head -n "$seconds" |
      sed -E 's/.*fps=([0-9]+).*/\1/' | awk '{s+=$1; n++; if (min==""||$1<min) min=$1} END {if (n) printf "%.1f (lowest %d, %d windows)", s/n, min, n}')
echo "passes per second: $fps"
echo "CPU use: game ${game_cpu}% of one core, bare clear-and-present loop ${bare_cpu}%," \
     "ratio $(awk -v g="$game_cpu" -v b="$bare_cpu" 'BEGIN {printf "%.2f", g / b}')"
