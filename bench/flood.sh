#!/usr/bin/env bash
# A hosting game under floods. For each flood a fresh game hosts headless with two clients on
# loopback, and for SECONDS (default 10) it takes:
#   junk   four processes sending 100-byte junk datagrams of no message kind, as fast as they can;
#   U      four processes sending 100-byte junk that starts with "U", as fast as they can, from
#          127.0.0.2, which is no player's address;
#   J      "J" from 1,000 ports of one address, 1,000 a second, from a network namespace joined to
#          the host's by a veth pair (loopback senders are spared the per-address caps), while a
#          player from another address of that namespace joins in the middle of it;
#   chat   a joined client sending 20,000 chat lines of 1,000 bytes a second;
# and then a "P" flood from one address. For each it prints the host's lowest 1-s pass rate (from
# its status line), its resident memory before the flood and at its peak, whether every client
# stayed in the host's table and kept receiving its state (at least once a second), and the
# bytes the host sent back per byte of the flood. Exits 1 when a figure misses its mark: at least
# 95 passes a second (97 under chat), the clients kept, the "J" sender getting at most 2 bytes
# per byte it sent and the other player admitted at its first "J", the chat flood costing at
# most 30 MB of memory, no more "V" replies than the ping limit.
# Usage: bench/flood.sh [seconds] [flood...]   (builds first if needed; needs `unshare` and `ip`,
#   and runs itself in a private network namespace so that nothing else on the machine is
#   touched; e.g. `bench/flood.sh 10 chat U` runs only those two)
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z "${VOIDRUN_FLOOD_NAMESPACE:-}" ]]; then
    exec unshare --net env VOIDRUN_FLOOD_NAMESPACE=1 bash -c 'ip link set lo up && exec "$0" "$@"' \
        "$0" "$@"
fi
seconds=${1:-10}
shift || true
floods=("$@")
[[ ${#floods[@]} -gt 0 ]] || floods=(junk U J chat)
bin=${VOIDRUN_BIN:-build/bin/voidrun}
tool=${FLOOD_TOOL:-build/bin/flood_tool}
[[ -x "$bin" && -x "$tool" ]] || scripts/build.sh
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

work=$(mktemp -d)
outside="vrflood$$"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    ip netns del "$outside" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

ok=1
miss() {
    echo "  MISSED: $*"
    ok=0
}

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
mb() { awk -v kb="$1" 'BEGIN {printf "%.1f", kb / 1024}'; }
memory_kb() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status"; }

# A fresh host with two clients that run through the flood and a few seconds on either side.
start_game() {
    : >"$work/host.log"
    VOIDRUN_STATUS=1 "$bin" --host --player Flood --classic 2>"$work/host.log" &
    host=$!
    pids+=("$host")
    wait_for_status 'players=1'
    local client_seconds=$((seconds + 6))
    "$tool" client "$client_seconds" One >"$work/one.txt" &
    one=$!
    pids+=("$one")
    "$tool" client "$client_seconds" Two >"$work/two.txt" &
    two=$!
    pids+=("$two")
    wait_for_status 'players=3'
    sleep 2
    rss_before=$(memory_kb "$host" VmRSS)
    first=$(status_lines)
}

# The figures of the flood that has just ended; `$1` names it, `$2` is the least pass rate.
report() {
    local name=$1 least=$2 bytes_in=$3 bytes_out=$4
    last=$(status_lines)
    local peak
    peak=$(memory_kb "$host" VmHWM)
    wait "$one" "$two" || true
    kill -TERM "$host"
    wait "$host" || true
    local during
    during=$(grep '^status' "$work/host.log" | sed -n "$((first + 1)),${last}p")
    local fps fps_mean fps_low windows
    fps=$(echo "$during" | sed -nE 's/.*fps=([0-9]+).*/\1/p' |
          awk '{s += $1; n++; if (min == "" || $1 < min) min = $1}
               END {if (n) printf "%.1f %d %d", s / n, min, n; else print "0 0 0"}')
    read -r fps_mean fps_low windows <<<"$fps"
    echo "host passes per second during the flood: lowest $fps_low, mean $fps_mean ($windows status lines)"
    (( fps_low >= least && windows > 0 )) || miss "fewer than $least passes a second"
    echo "host memory (resident): $(mb "$rss_before") MB before, $(mb "$peak") MB at the peak"
    growth_kb=$((peak - rss_before))
    local kept=0
    for who in one two; do
        local line id gap states
        line=$(cat "$work/$who.txt")
        id=$(sed -nE 's/.* id=([0-9]+).*/\1/p' <<<"$line")
        gap=$(sed -nE 's/.* longest_gap_ms=([0-9]+).*/\1/p' <<<"$line")
        states=$(sed -nE 's/.* states=([0-9]+).*/\1/p' <<<"$line")
        local missing=0
        if [[ -n "$id" ]]; then
            missing=$(echo "$during" | grep -vcE "board=(.*,)?$id:" || true)
        fi
        if [[ -n "$id" && "$missing" -eq 0 && -n "$gap" ]] && (( gap <= 1000 )); then
            kept=$((kept + 1))
        else
            miss "client $who (id ${id:-none}) missing from $missing status lines, longest wait ${gap:-?} ms"
        fi
        echo "  client $who (id ${id:-none}): host state received: ${states:-0} messages," \
             "longest wait ${gap:-?} ms"
    done
    echo "players kept: $kept of 2"
    # "-": the caller counts the bytes itself.
    [[ "$bytes_in" == - ]] && return
    local ratio
    ratio=$(awk -v o="$bytes_out" -v i="$bytes_in" 'BEGIN {if (i > 0) printf "%.4f", o / i; else print "n/a"}')
    echo "bytes out per byte in: $ratio ($bytes_out bytes back for $bytes_in sent)"
    last_ratio=$ratio
}

junk_flood() {  # $1: the kind letter or "-", $2: the address it comes from
    local flooders=()
    for i in 1 2 3 4; do
        "$tool" junk "$seconds" "$1" ${2:+"$2"} >"$work/junk$i.txt" &
        pids+=($!)
        flooders+=($!)
    done
    wait "${flooders[@]}"
    flood_in=$(cat "$work"/junk*.txt | sed -nE 's/.* sent_bytes=([0-9]+).*/\1/p' | awk '{s += $1} END {print s + 0}')
    flood_out=$(cat "$work"/junk*.txt | sed -nE 's/.* received_bytes=([0-9]+).*/\1/p' | awk '{s += $1} END {print s + 0}')
    local rate
    rate=$(cat "$work"/junk*.txt | sed -nE 's/.* rate=([0-9]+).*/\1/p' | awk '{s += $1} END {print s + 0}')
    echo "4 processes, ${seconds} s, $rate datagrams a second in all"
}

for flood in "${floods[@]}"; do
    case "$flood" in
    junk)
        echo "== junk of no message kind"
        start_game
        junk_flood -
        report junk 95 "$flood_in" "$flood_out"
        ;;
    U)
        echo "== junk starting with \"U\" from 127.0.0.2, no player's address"
        start_game
        junk_flood U 127.0.0.2
        report U 95 "$flood_in" "$flood_out"
        ;;
    J)
        echo "== \"J\" from 1,000 ports of one address, 1,000 a second"
        ip netns add "$outside"
        ip link add vflood0 type veth peer name vflood1 netns "$outside"
        ip addr add 10.217.1.1/24 dev vflood0
        ip link set vflood0 up
        ip netns exec "$outside" ip addr add 10.217.1.2/24 dev vflood1
        ip netns exec "$outside" ip addr add 10.217.1.3/24 dev vflood1
        ip netns exec "$outside" ip link set vflood1 up
        ip netns exec "$outside" ip link set lo up
        start_game
        ip netns exec "$outside" "$tool" joins "$seconds" 1000 1000 10.217.1.1 10.217.1.2 \
            >"$work/joins.txt" &
        joiner=$!
        pids+=("$joiner")
        sleep $((seconds / 2))
        ip netns exec "$outside" "$tool" client 2 Late 10.217.1.1 10.217.1.3 >"$work/late.txt" || true
        wait "$joiner"
        flood_in=$(sed -nE 's/.* sent_bytes=([0-9]+).*/\1/p' "$work/joins.txt")
        flood_out=$(sed -nE 's/.* received_bytes=([0-9]+).*/\1/p' "$work/joins.txt")
        others=$(sed -nE 's/.* other_kinds=([0-9]+).*/\1/p' "$work/joins.txt")
        late_joins=$(sed -nE 's/.* joins=([0-9]+).*/\1/p' "$work/late.txt")
        report J 95 "$flood_in" "$flood_out"
        echo "datagrams other than \"A\" to the \"J\" sender: $others"
        echo "player from another address: admitted after ${late_joins:-no} \"J\""
        [[ "$late_joins" == 1 ]] || miss "the other player was not admitted at its first \"J\""
        [[ "$others" == 0 ]] || miss "the \"J\" sender got more than \"A\""
        awk -v r="$last_ratio" 'BEGIN {exit !(r != "n/a" && r <= 2)}' || miss "more than 2 bytes per byte"
        ip netns del "$outside"
        ;;
    chat)
        echo "== chat: 20,000 lines of 1,000 bytes a second from a joined client"
        start_game
        "$tool" chat "$seconds" Loud 20000 1000 >"$work/chat.txt"
        flood_in=$(sed -nE 's/.* sent_bytes=([0-9]+).*/\1/p' "$work/chat.txt")
        back=$(sed -nE 's/.* received_bytes=([0-9]+).*/\1/p' "$work/chat.txt")
        relayed=$(sed -nE 's/.* relayed=([0-9]+).*/\1/p' "$work/chat.txt")
        lines=$(sed -nE 's/.* lines=([0-9]+).*/\1/p' "$work/chat.txt")
        sleep 1
        report chat 97 - -
        to_others=$(cat "$work/one.txt" "$work/two.txt" | sed -nE 's/.* chat_bytes=([0-9]+).*/\1/p' | awk '{s += $1} END {print s + 0}')
        echo "chat lines sent: $lines; relayed back to the sender: $relayed"
        echo "bytes out per byte in (relays to the other clients and all back to the sender):" \
             "$(awk -v o="$((to_others + back))" -v i="$flood_in" 'BEGIN {printf "%.6f", o / i}')" \
             "($((to_others + back)) bytes for $flood_in sent)"
        (( growth_kb <= 30 * 1024 )) || miss "memory grew by more than 30 MB"
        ;;
    *)
        echo "flood: no flood named $flood" >&2
        exit 2
        ;;
    esac
done

echo "== \"P\" from one address (127.0.0.2) for ${seconds} s"
: >"$work/host.log"
VOIDRUN_STATUS=1 "$bin" --host --player Flood --classic 2>"$work/host.log" &
host=$!
pids+=("$host")
wait_for_status 'players=1'
"$tool" ping "$seconds" 127.0.0.2 >"$work/ping.txt"
kill -TERM "$host"
wait "$host" || true
per_address=$(sed -nE 's/.*kPingRepliesPerAddress = ([0-9]+);.*/\1/p' src/net/ping_reply_limit.h)
window_ms=$(sed -nE 's/.*kPingWindowMs = ([0-9]+);.*/\1/p' src/net/ping_reply_limit.h)
# A window opens with the first reply after the last one ended: a flood of `seconds` spans at
# most seconds * 1000 / window + 1 of them. The flood comes from 127.0.0.2: the game answers its
# list server's address (that of settings.ini, localhost by default) in full.
allowed=$(( per_address * (seconds * 1000 / window_ms + 1) ))
ping_sent=$(sed -nE 's/.* sent=([0-9]+).*/\1/p' "$work/ping.txt")
replies=$(sed -nE 's/.* replies=([0-9]+).*/\1/p' "$work/ping.txt")
echo "$ping_sent sent, $replies \"V\" replies (the limit allows at most $allowed: $per_address per ${window_ms} ms)"
(( replies <= allowed )) || miss "more replies than the limit"

if (( ok )); then echo "flood: every mark met"; else echo "flood: a mark was MISSED"; exit 1; fi
