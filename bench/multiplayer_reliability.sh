#!/usr/bin/env bash
# One host and 22 clients on the demonstration pilot, on loopback, for 60 s: processes alive at
# the end, scoreboard agreement with the host, and the host's pass rate.
# Usage: bench/multiplayer_reliability.sh [seconds] [clients] [--idle-clients]
#   (builds first if needed; headless; needs UDP port 28808 free and python3). With --idle-clients
#   the clients fly without the pilot and never fire: the host's ship never dies, so its pass rate
#   shows the cost of the network alone, without the 250 ms death sounds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
clients=${2:-22}
bin=${VOIDRUN_BIN:-build/bin/voidrun}
[ -x "$bin" ] || scripts/build.sh
exec python3 bench/multiplayer/reliability.py --binary "$bin" --seconds "$seconds" \
    --clients "$clients" "${@:3}"
