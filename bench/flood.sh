#!/usr/bin/env bash
# A hosting game under a datagram flood. The game hosts headless with two clients; four
# processes then send 100-byte junk datagrams to its UDP port on loopback as fast as they can for
# 10 s. Prints the host's passes per second during the flood (from its status line), whether both
# clients stayed in the host's table and kept receiving its state (at least once a second), and
# how many "V" replies a 10 s flood of "P" from one address drew. Exits 1 when a figure misses
# its mark: at least 95 passes a second, both clients kept, no more replies than the limit.
# Usage: bench/flood.sh [seconds]   (builds first if needed; needs `unshare`, and runs itself in
#   a private network namespace so that nothing else on the machine is touched)
#   FLOOD_KIND=U makes every junk datagram start with "U", so that it looks like a message until
#   the game has read it (else junk starts with no message kind).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z "${VOIDRUN_FLOOD_NAMESPACE:-}" ]]; then
    exec unshare --net env VOIDRUN_FLOOD_NAMESPACE=1 bash -c 'ip link set lo up && exec "$0" "$@"' \
        "$0" "$@"
fi
seconds=${1:-10}
floods=4
bin=${VOIDRUN_BIN:-build/bin/voidrun}
tool=${FLOOD_TOOL:-build/bin/flood_tool}
[[ -x "$bin" && -x "$tool" ]] || scripts/build.sh
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

status_lines() { grep -c '^status' "$work/host.log" || true; }
# Waits up to 10 s for the host's status line to match `pattern`.
wait_for_status() {
    for _ in $(seq 100); do
        if grep '^status' "$work/host.log" | tail -n 1 | grep -qE "$1"; then return 0; fi
        sleep 0.1
    done
    echo "flood: the host never showed '$1'" >&2
    exit 1
}

VOIDRUN_STATUS=1 "$bin" --host --player Flood --classic 2>"$work/host.log" &
host=$!
pids+=("$host")
wait_for_status 'players=1'
# The clients run through the flood and two seconds on either side of it.
client_seconds=$((seconds + 5))
"$tool" client "$client_seconds" One >"$work/one.txt" &
pids+=($!)
one=$!
"$tool" client "$client_seconds" Two >"$work/two.txt" &
pids+=($!)
two=$!
wait_for_status 'players=3'
sleep 2

first=$(status_lines)
flooders=()
for i in $(seq "$floods"); do
    "$tool" junk "$seconds" ${FLOOD_KIND:-} >"$work/junk$i.txt" &
    pids+=($!)
    flooders+=($!)
done
wait "${flooders[@]}"
last=$(status_lines)
wait "$one" "$two" || true

"$tool" ping "$seconds" >"$work/ping.txt"
kill -TERM "$host"
wait "$host" || true

# The figures.
sent=$(cat "$work"/junk*.txt | sed -nE 's/.* rate=([0-9]+).*/\1/p' | awk '{s += $1} END {print s + 0}')
during=$(grep '^status' "$work/host.log" | sed -n "$((first + 1)),${last}p")
fps=$(echo "$during" | sed -nE 's/.*fps=([0-9]+).*/\1/p' |
      awk '{s += $1; n++; if (min == "" || $1 < min) min = $1}
           END {if (n) printf "%.1f %d %d", s / n, min, n; else print "0 0 0"}')
read -r fps_mean fps_low windows <<<"$fps"
echo "flood: $floods processes, ${seconds} s, $sent junk datagrams a second in all${FLOOD_KIND:+ (each starting with \"$FLOOD_KIND\")}"
echo "host passes per second during the flood: mean $fps_mean, lowest $fps_low ($windows status lines)"

ok=1
(( fps_low >= 95 && windows > 0 )) || ok=0
for who in one two; do
    line=$(cat "$work/$who.txt")
    id=$(sed -nE 's/.* id=([0-9]+).*/\1/p' <<<"$line")
    gap=$(sed -nE 's/.* longest_gap_ms=([0-9]+).*/\1/p' <<<"$line")
    states=$(sed -nE 's/.* states=([0-9]+).*/\1/p' <<<"$line")
    kept=yes
    if [[ -z "$id" ]]; then
        kept="no (never joined)"
    else
        # In the host's table in every status line of the flood.
        missing=$(echo "$during" | grep -vcE "board=(.*,)?$id:" || true)
        (( missing == 0 )) || kept="no (missing from $missing of $windows status lines)"
    fi
    echo "client $who (id ${id:-none}): kept in the host's table: $kept;" \
         "host state received: ${states:-0} messages, longest wait ${gap:-?} ms"
    [[ "$kept" == yes && -n "$gap" ]] && (( gap <= 1000 )) || ok=0
done

per_address=$(sed -nE 's/.*kPingRepliesPerAddress = ([0-9]+);.*/\1/p' src/net/ping_reply_limit.h)
window_ms=$(sed -nE 's/.*kPingWindowMs = ([0-9]+);.*/\1/p' src/net/ping_reply_limit.h)
# A window opens with the first reply after the last one ended: a flood of `seconds` spans at
# most seconds * 1000 / window + 1 of them.
allowed=$(( per_address * (seconds * 1000 / window_ms + 1) ))
ping_sent=$(sed -nE 's/.* sent=([0-9]+).*/\1/p' "$work/ping.txt")
replies=$(sed -nE 's/.* replies=([0-9]+).*/\1/p' "$work/ping.txt")
echo "\"P\" flood from one address for ${seconds} s: $ping_sent sent, $replies \"V\" replies" \
     "(the limit allows at most $allowed: $per_address per ${window_ms} ms)"
(( replies <= allowed )) || ok=0

if (( ok )); then echo "flood: every mark met"; else echo "flood: a mark was MISSED"; exit 1; fi
