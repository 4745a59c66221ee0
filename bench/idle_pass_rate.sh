#!/usr/bin/env bash
# The idle game window, hosting alone: passes per second and CPU use over 10 seconds.
# Usage: bench/idle_pass_rate.sh [seconds]   (builds first if needed; runs headless)
#   With VOIDRUN_TICK_AT=TICK the game's tick counter reads TICK (signed 32 bits) as it starts, as
#   on a machine up for weeks: libfaketime (package faketime) hands the game the shifted wall-clock
#   time as CLOCK_MONOTONIC, so the shift is counted from the present time.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
bin=${VOIDRUN_BIN:-build/bin/voidrun}
[ -x "$bin" ] || scripts/build.sh
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
shifted=()
if [ -n "${VOIDRUN_TICK_AT:-}" ]; then
  lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1 2>/dev/null |
        head -n 1 || true)
  [ -n "$lib" ] || { echo "libfaketime is missing: scripts/install-deps.sh installs faketime" >&2; exit 1; }
  now_ms=$(date +%s%3N)
  shift_s=$(( ((VOIDRUN_TICK_AT - now_ms) % 4294967296 + 4294967296) % 4294967296 / 1000 ))
  shifted=(env "LD_PRELOAD=$lib" "FAKETIME=+${shift_s}s")
  echo "tick counter at start: $VOIDRUN_TICK_AT (clock shifted by +${shift_s} s)"
fi
log=$(mktemp)
VOIDRUN_STATUS=1 "${shifted[@]}" "$bin" --host --player Idle --classic 2>"$log" &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -f "$log"' EXIT
sleep 2  # start-up and the first counting window
ticks=$(getconf CLK_TCK)
read -r u0 s0 < <(awk '{print $14, $15}' /proc/$pid/stat)
t0=$(date +%s.%N)
lines0=$(grep -c '^status' "$log" || true)
sleep "$seconds"
read -r u1 s1 < <(awk '{print $14, $15}' /proc/$pid/stat)
t1=$(date +%s.%N)
stop0=$(date +%s%N)
kill -TERM $pid; wait $pid || true
stop1=$(date +%s%N)
# The fps figures of the status lines printed during the measured window.
fps=$(grep '^status' "$log" | tail -n +"$((lines0 + 1))" | head -n "$seconds" |
      sed -E 's/.*fps=([0-9]+).*/\1/' | awk '{s+=$1; n++; if (min==""||$1<min) min=$1} END {if (n) printf "%.1f (lowest %d, %d windows)", s/n, min, n}')
cpu=$(awk -v u0="$u0" -v s0="$s0" -v u1="$u1" -v s1="$s1" -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
      'BEGIN {printf "%.1f", 100 * ((u1 + s1) - (u0 + s0)) / hz / (t1 - t0)}')
echo "passes per second: $fps"
echo "CPU use: ${cpu}% of one core over ${seconds} s"
echo "ended $(( (stop1 - stop0) / 1000000 )) ms after SIGTERM"
