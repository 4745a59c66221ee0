#!/usr/bin/env bash
# Lines of 1,280 mixed bytes against every process, with the Classic and the accelerated engine:
# a player's at 4 a second to a real host and two real clients, and a hostile host's at 100 a
# second to a real client; prints every process's lowest 1-s pass rate and whether the goal of
# 97 passes a second is met.
# Usage: bench/text_flood.sh [seconds]   (builds first if needed; needs root, nftables and Xvfb;
#   runs in namespaces of its own, so UDP port 28808 of this machine stays free)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
bin=${VOIDRUN_BIN:-build/bin/voidrun}
[ -x "$bin" ] || scripts/build.sh
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
exec python3 bench/network/text_flood.py --binary "$bin" --seconds "$seconds"
