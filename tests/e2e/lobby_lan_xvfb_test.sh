#!/usr/bin/env bash
# LAN games: two network namespaces joined by a veth pair on one subnet (192.0.2.0/24, which
# exists only there), no list server at all. A game hosted in one is found by the lobby in the
# other through its broadcast "P", listed, and joined by a double-click on its row.
# Usage: lobby_lan_xvfb_test.sh VOIDRUN (VOIDRUN_E2E_KEEP=1 keeps its files). Exit code 77: skipped.
set -uo pipefail

voidrun=$1
for tool in Xvfb xdotool xdpyinfo import ip; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root for network namespaces"; exit 77; }

host_ns=voidrun-lan-host-$$
lobby_ns=voidrun-lan-lobby-$$
. "$(dirname "$0")/xvfb_session.sh"
on_finish() {
    ip netns del "$host_ns" 2>/dev/null
    ip netns del "$lobby_ns" 2>/dev/null
}
failure_screenshot() {
    [ -n "${DISPLAY:-}" ] && ip netns exec "$lobby_ns" import -display "$DISPLAY" -window root "$work/failure.png" 2>/dev/null
}
begin_session voidrun-lobby-lan
in_lobby() { ip netns exec "$lobby_ns" "$@"; }

ip netns add "$host_ns" && ip netns add "$lobby_ns" || { echo "SKIP: cannot make network namespaces"; exit 77; }
ip link add vr-lan-h netns "$host_ns" type veth peer name vr-lan-l netns "$lobby_ns" ||
    fail "cannot make the veth pair"
ip -n "$host_ns" addr add 192.0.2.1/24 brd + dev vr-lan-h
ip -n "$lobby_ns" addr add 192.0.2.2/24 brd + dev vr-lan-l
for ns in "$host_ns" "$lobby_ns"; do
    ip -n "$ns" link set lo up
done
ip -n "$host_ns" link set vr-lan-h up
ip -n "$lobby_ns" link set vr-lan-l up

export SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 VOIDRUN_STATUS=1
# The host, without a display, in its namespace.
ip netns exec "$host_ns" env SDL_VIDEODRIVER=dummy "$voidrun" --host --player Hal --classic \
    >"$work/host.log" 2>&1 &
pids+=($!)
wait_for 15 "the host's game" 'grep -q "players=1" "$work/host.log"'

# The lobby on a display of its own, in the other namespace, where no list server answers.
# (ip netns exec runs the program itself, so $! is the server's own pid.)
# -noreset: the probe below is the server's first client, and its leaving must not reset the
# server under the lobby.
ip netns exec "$lobby_ns" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 10 "Xvfb" 'test -s "$work/display"'
export DISPLAY=":$(cat "$work/display")"
# The lobby opens its window once: wait until the display takes a client from its namespace.
wait_for 30 "a display that takes clients" 'in_lobby xdpyinfo >/dev/null 2>&1'
mkdir -p "$work/lobby"
cp "$voidrun" "$work/lobby/voidrun"
printf '[Graphics]\nUseDirectX=0\n[User]\nPlayer=Lea\n' >"$work/lobby/settings.ini"
(cd "$work/lobby" && exec ip netns exec "$lobby_ns" env SDL_VIDEODRIVER=x11 ./voidrun) \
    >"$work/lobby.log" 2>&1 &
lobby=$!
pids+=($lobby)
search() { in_lobby xdotool search --all --onlyvisible --name "$1" 2>/dev/null | head -1; }
# The list server cannot be reached: its box first, then the search of the local network.
wait_for 15 "the list server's box" 'test -n "$(search "^Voidrun$")"'
grep -q "Voidrun: Could not connect." "$work/lobby.log" || fail "no box for the missing list server"
box=$(search "^Voidrun$")
in_lobby xdotool windowfocus --sync "$box" 2>/dev/null
in_lobby xdotool key Return
wait_for 15 "the refresh's end" 'grep -q "^lobby status: Done.$" "$work/lobby.log"'
in_lobby import -display "$DISPLAY" -window root "$work/lan.png"
wl=$(search "^Voidrun - Server List$")
# The LAN game is the only row: a double-click joins it.
in_lobby xdotool mousemove --window "$wl" 60 66 sleep 0.1 click --repeat 2 --delay 80 1
wait_for 15 "the lobby's player in the host's game" 'grep -q "players=2" "$work/host.log"'
wait_for 5 "the joined game's window" 'test -n "$(search "^Starbrawl  v1.2$")"'
echo "PASS"
