#!/usr/bin/env bash
# One host and four clients on the demonstration pilot in network namespaces, 30 s under each of:
# no fault, 5% loss, 150 ms +- 30 ms delay, delay and loss together, a 6 s cut of the host's link;
# prints per condition the players dropped and not back, the host's removals, ignored records and
# uncredited deaths, kills against deaths on the host's board, every process's lowest 1-s pass
# rate, the longest gap between the host's state datagrams and the p90 and max of the clients'
# jump= (a remote ship's largest drawn jump in a second), then the goals.
# Usage: bench/network_conditions.sh [seconds] [none|loss|delay|delay+loss|cut ...]
#   (builds first if needed; headless; needs root, nftables, vde_switch and wirefilter; runs in
#   namespaces of its own, so UDP port 28808 of this machine stays free).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
bin=${VOIDRUN_BIN:-build/bin/voidrun}
[ -x "$bin" ] || scripts/build.sh
exec python3 bench/network/network_conditions.py --binary "$bin" --seconds "$seconds" "${@:2}"
