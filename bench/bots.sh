#!/usr/bin/env bash
# One computer player against one client on the demonstration pilot for 120 s: prints the kills
# of both, the duel between them and the bot's bullets in flight, then the goals.
# Usage: bench/bots.sh [seconds]   (builds first if needed; headless; needs root and nftables;
#   runs in namespaces of its own, so UDP port 28808 of this machine stays free).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
bin=${VOIDRUN_BIN:-build/bin/voidrun}
[ -x "$bin" ] || scripts/build.sh
exec python3 bench/bots/duel.py --binary "$bin" --seconds "$seconds"
