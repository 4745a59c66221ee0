#!/usr/bin/env bash
# A host nobody watches against the same host drawing every frame: one host on the Classic
# engine and 22 clients on the demonstration pilot, on loopback, twice in one run of this
# script: first as it runs headless (no frames drawn), then with VOIDRUN_FORCE_DRAWING=1 (every
# frame drawn). Prints the host's CPU use over the measured seconds of each and their ratio.
# Usage: bench/host_drawing_cpu.sh [seconds] [clients]   (builds first if needed; headless; needs
#   UDP port 28808 free: run it in a network namespace of its own, e.g. through unshare --net).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
clients=${2:-22}
bin=${VOIDRUN_BIN:-build/bin/voidrun}
[ -x "$bin" ] || scripts/build.sh
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VOIDRUN_STATUS=1
ticks=$(getconf CLK_TCK)
work=$(mktemp -d)
pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap 'stop_all; rm -rf "$work"' EXIT

# The host's CPU use, in % of one core, over `seconds` once every client is in its table.
measure() {
  local log=$work/host-$1.log
  shift
  env "$@" "$bin" --host --player Host --classic 2>"$log" &
  local host=$!
  pids+=("$host")
  for i in $(seq 1 "$clients"); do
    "$bin" --join 127.0.0.1 --player "C$i" --autopilot 2>/dev/null &
    pids+=("$!")
  done
  local players=$((clients + 1)) deadline=$((SECONDS + 60))
  until grep -q "players=$players " "$log"; do
    [ $SECONDS -lt $deadline ] || { echo "the host never had $players players" >&2; exit 1; }
    sleep 0.2
  done
  sleep 2
  local u0 s0 u1 s1 t0 t1
  read -r u0 s0 < <(awk '{print $14, $15}' /proc/$host/stat)
  t0=$(date +%s.%N)
  sleep "$seconds"
  read -r u1 s1 < <(awk '{print $14, $15}' /proc/$host/stat)
  t1=$(date +%s.%N)
  stop_all
  awk -v u0="$u0" -v s0="$s0" -v u1="$u1" -v s1="$s1" -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
      'BEGIN {printf "%.1f", 100 * ((u1 + s1) - (u0 + s0)) / hz / (t1 - t0)}'
}

unseen=$(measure unseen VOIDRUN_UNUSED=1)
drawn=$(measure drawn VOIDRUN_FORCE_DRAWING=1)
echo "host with $clients pilot clients, ${seconds} s each, same build:"
echo "  nobody watching (no frames drawn): ${unseen}% of one core"
echo "  drawing forced on (VOIDRUN_FORCE_DRAWING=1): ${drawn}% of one core"
awk -v a="$unseen" -v b="$drawn" 'BEGIN {
  r = b > 0 ? a / b : 0
  printf "  ratio: %.2fx (goal: at most 0.5x) %s\n", r, (r <= 0.5 ? "met" : "missed")
  exit (r <= 0.5 ? 0 : 1)
}'
