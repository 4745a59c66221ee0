#!/usr/bin/env bash
# One accelerated frame pass against a bare clear, quads and present on the same renderer, on a
# private Xvfb display: both medians, the renderer's name and their ratio (the target is <= 1.15).
# Usage: bench/accelerated_frame.sh   (builds first if needed)
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${VOIDRUN_ACCEL_BENCH:-build/bin/voidrun_accelerated_bench}
[ -x "$bench" ] || scripts/build.sh
fifo=$(mktemp -u); mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
xpid=$!
out=$(mktemp)
trap 'kill $xpid 2>/dev/null || true; rm -f "$fifo" "$out"' EXIT
read -r display <"$fifo"
DISPLAY=":$display" SDL_VIDEODRIVER=x11 "$bench" 2>&1 | tee "$out"
name=$(sed -n 's/^renderer: //p' "$out")
line=$(grep '^BM_EngineFrameAgainstBareFrame' "$out")
field() { echo "$line" | sed -E "s/.*$1=([0-9.]+[a-z]?).*/\1/"; }
echo "renderer $name: engine frame median $(field engine_ms) ms, bare frame median $(field bare_ms) ms, ratio $(field ratio)"
