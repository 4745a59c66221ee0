#!/usr/bin/env bash
# One accelerated frame pass against a bare clear, quads and present on the same renderer, on a
# private Xvfb display: both medians, the renderer's name and their ratio (the target is <= 1.15).
# Usage: bench/accelerated_frame.sh   (builds first if needed)
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${VOIDRUN_ACCEL_BENCH:-build/bin/voidrun_accelerated_bench}
[ -x "$bench" ] || scripts/build.sh
fifo=$(mktemp -u); mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
xpid=$!
out=$(mktemp)
trap 'kill $xpid 2>/dev/null || true; rm -f "$fifo" "$out"' EXIT
read -r display <"$fifo"
# Repetitions of the two interleaved at random, so that a change in the machine's load meets both.
DISPLAY=":$display" SDL_VIDEODRIVER=x11 "$bench" --benchmark_enable_random_interleaving=true 2>&1 | tee "$out"
awk '/^renderer:/ {name=$2}
     /BareClearQuadsPresent.*_median/ {bare=$2}
     /AcceleratedEngineFramePass.*_median/ {engine=$2}
     END {if (bare && engine) printf "renderer %s: engine median %.2f ms, bare median %.2f ms, ratio %.3f\n", name, engine, bare, engine / bare
          else {print "no figures"; exit 1}}' "$out"
