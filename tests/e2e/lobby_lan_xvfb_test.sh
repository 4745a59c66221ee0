#!/usr/bin/env bash
# LAN games: two network namespaces joined by a veth pair on one subnet (192.0.2.0/24, which
# exists only there), no list server at all. A game hosted in one is found by the lobby in the
# other through its broadcast "P", listed, and joined by a double-click on its row.
# Usage: lobby_lan_xvfb_test.sh VOIDRUN [unlisted] (VOIDRUN_E2E_KEEP=1 keeps its files).
#   unlisted: the game is hosted from a lobby of its own on a display of its own, whose list
#   server cannot be reached: after the list server's boxes the game is hosted all the same, not
#   listed, and says so.
#   connecting: joins of a host that has stopped answering show the "Connecting..." window; its
#   Cancel button and Esc bring the lobby back, and so does the box of a join that fails.
# Exit code 77: skipped.
set -uo pipefail

voidrun=$1
mode=${2:-host}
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
display_diagnostics() {
    [ -n "${DISPLAY:-}" ] && in_lobby bash -c "$(declare -f describe_display); describe_display"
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
in_host() { ip netns exec "$host_ns" "$@"; }
if [ "$mode" = unlisted ]; then
    # The host's lobby on a display of its own in its namespace, where no list server answers.
    launch_xvfb host-xvfb 1024x768x24 ip netns exec "$host_ns"
    host_display=$xvfb_display
    mkdir -p "$work/host"
    cp "$voidrun" "$work/host/voidrun"
    printf '[Graphics]\nUseDirectX=0\n[User]\nPlayer=Hal\nGame=Unlisted\n' >"$work/host/settings.ini"
    (cd "$work/host" && exec ip netns exec "$host_ns" env SDL_VIDEODRIVER=x11 \
        DISPLAY="$host_display" ./voidrun) >"$work/host.log" 2>&1 &
    host=$!
    pids+=($host)
    on_host() { in_host env DISPLAY="$host_display" "$@"; }
    host_search() { x_query on_host xdotool search --all --onlyvisible --name "$1" | head -1; }
    # ok_box TEXT N NEXT: the host's N-th box saying TEXT is shown; Return is pressed on it until
    # the host's log holds the line NEXT (what follows the box).
    ok_box() {
        local box_text=$1 box_count=$2 next=$3
        wait_for 30 "the host's box \"$box_text\"" \
            'test "$(grep -cxF "Voidrun: $box_text" "$work/host.log")" -ge $box_count && test -n "$(host_search "^Voidrun$")"'
        local deadline=$((SECONDS + 30))
        until grep -qxF "$next" "$work/host.log"; do
            [ $SECONDS -lt $deadline ] || fail "the box \"$box_text\" did not close"
            on_host xdotool windowfocus --sync "$(host_search "^Voidrun$")" 2>/dev/null
            on_host xdotool key Return
            sleep 1
        done
    }
    # Its first refresh: the list server cannot be reached.
    ok_box "Could not connect." 1 "lobby status: Data received."
    wait_for 30 "the host lobby's refresh" 'grep -q "^lobby status: No games list received.$" "$work/host.log"'
    wh=$(host_search "^Voidrun - Server List$")
    # Host Game until the add request's box says it could not connect.
    deadline=$((SECONDS + 30))
    until [ "$(grep -c "^Voidrun: Could not connect.$" "$work/host.log")" -ge 2 ]; do
        [ $SECONDS -lt $deadline ] || fail "Host Game did not try the list server"
        on_host xdotool mousemove --window "$wh" 367 22 sleep 0.1 click 1
        sleep 1
    done
    ok_box "Could not connect." 2 "lobby status: ListServer Error"
    ok_box "ListServer Error" 1 "lobby status: Not listed: players on this network can still join."
    wait_for 30 "the unlisted game" 'grep -q "players=1" "$work/host.log"'
    grep -qx "lobby status: Not listed: players on this network can still join." "$work/host.log" ||
        fail "the host's lobby did not say the game is not listed"
    grep -qx "game notice: Not listed: players on this network can still join." "$work/host.log" ||
        fail "the game did not say it is not listed"
else
    # The host, without a display, in its namespace.
    # (ip netns exec runs the program itself, so $! is the game's own pid.)
    ip netns exec "$host_ns" env SDL_VIDEODRIVER=dummy "$voidrun" --host --player Hal --classic \
        >"$work/host.log" 2>&1 &
    host=$!
    pids+=($host)
    wait_for 30 "the host's game" 'grep -q "players=1" "$work/host.log"'
fi

# The lobby on a display of its own, in the other namespace, where no list server answers.
launch_xvfb xvfb 1024x768x24 ip netns exec "$lobby_ns"
export DISPLAY=$xvfb_display
# The lobby opens its window once: wait until the display takes a client from its namespace.
wait_for 30 "a display that takes clients" 'in_lobby xdpyinfo >/dev/null 2>&1'
mkdir -p "$work/lobby"
cp "$voidrun" "$work/lobby/voidrun"
printf '[Graphics]\nUseDirectX=0\n[User]\nPlayer=Lea\n' >"$work/lobby/settings.ini"
(cd "$work/lobby" && exec ip netns exec "$lobby_ns" env SDL_VIDEODRIVER=x11 ./voidrun) \
    >"$work/lobby.log" 2>&1 &
lobby=$!
pids+=($lobby)
search() { x_query in_lobby xdotool search --all --onlyvisible --name "$1" | head -1; }
# The list server cannot be reached: its box first, then the search of the local network.
wait_for 30 "the list server's box" 'test -n "$(search "^Voidrun$")"'
grep -q "Voidrun: Could not connect." "$work/lobby.log" || fail "no box for the missing list server"
box=$(search "^Voidrun$")
in_lobby xdotool windowfocus --sync "$box" 2>/dev/null
in_lobby xdotool key Return
# The refresh ends with the host's game listed. A host too starved by a loaded machine to answer
# within the lobby's 1.5 s search leaves it with nothing listed: then Refresh is clicked again,
# as a player would, and the list server's box that each refresh brings is answered.
wl=$(search "^Voidrun - Server List$")
missed=0
deadline=$((SECONDS + 90))
until grep -q "^lobby status: Done.$" "$work/lobby.log"; do
    [ $SECONDS -lt $deadline ] || fail "timed out waiting for the refresh's end"
    box=$(search "^Voidrun$")
    if [ -n "$box" ]; then
        in_lobby timeout 5 xdotool windowfocus --sync "$box" 2>/dev/null
        in_lobby xdotool key Return
    elif [ "$(grep -c "^lobby status: No games list received.$" "$work/lobby.log")" -gt $missed ]; then
        missed=$((missed + 1))
        echo "-- the refresh listed nothing (the host did not answer in time): Refresh again"
        in_lobby xdotool mousemove --window "$wl" 170 22 sleep 0.1 click 1
    fi
    sleep 1
done
in_lobby import -display "$DISPLAY" -window root "$work/lan.png"
if [ "$mode" = connecting ]; then
    refreshes() { grep -c "^lobby status: Done.$" "$work/lobby.log"; }
    # stalled_join: the host stops answering, and a double-click on its row starts a join that
    # shows the "Connecting..." window.
    stalled_join() {
        ended=$(ended_refreshes)
        kill -STOP $host
        local deadline=$((SECONDS + 60))
        until [ -n "$(search "^Connecting...$")" ]; do
            [ $SECONDS -lt $deadline ] || fail "no Connecting window after a double-click"
            in_lobby xdotool mousemove --window "$wl" 60 66 sleep 0.1 click --repeat 2 --delay 80 1
            sleep 1
        done
        [ -z "$(search "^Starbrawl  v1.2$")" ] || fail "a join of a stopped host opened the game"
    }
    ended_refreshes() { grep -cE "^lobby status: (Done|No games list received)\.$" "$work/lobby.log"; }
    # answered_until SECONDS DESCRIPTION COMMAND: OK pressed on the list server's boxes (every
    # refresh here shows "Could not connect.") until COMMAND succeeds.
    answered_until() {
        local deadline=$((SECONDS + $1)) what=$2 box
        until eval "$3"; do
            [ $SECONDS -lt $deadline ] || fail "timed out waiting for $what"
            box=$(search "^Voidrun$")
            if [ -n "$box" ]; then
                in_lobby timeout 5 xdotool windowfocus --sync "$box" 2>/dev/null
                in_lobby xdotool key Return
            fi
            sleep 1
        done
    }
    # lobby_back: the Connecting window went, the lobby is shown again and its refresh ended
    # (with the host still stopped, it lists nothing).
    lobby_back() {
        wait_for 30 "the Connecting window to go" 'test -z "$(search "^Connecting...$")"'
        answered_until 60 "the lobby's refresh after the join" \
            'test "$(ended_refreshes)" -gt "$ended" && test -n "$(search "^Voidrun - Server List$")"'
        wl=$(search "^Voidrun - Server List$")
    }
    # listed_again: the host answers again, and a refresh lists it.
    listed_again() {
        kill -CONT $host
        local before deadline=$((SECONDS + 60))
        before=$(refreshes)
        until [ "$(refreshes)" -gt "$before" ]; do
            [ $SECONDS -lt $deadline ] || fail "the host was not listed again"
            in_lobby xdotool mousemove --window "$wl" 170 22 sleep 0.1 click 1
            answered_until 60 "a refresh" 'test "$(ended_refreshes)" -gt "$ended"'
            ended=$(ended_refreshes)
        done
    }
    ended=$(ended_refreshes)
    # Cancel, clicked, until the window goes.
    stalled_join
    connecting=$(search "^Connecting...$")
    in_lobby import -display "$DISPLAY" -window root "$work/connecting.png"
    deadline=$((SECONDS + 30))
    while [ -n "$(search "^Connecting...$")" ]; do
        [ $SECONDS -lt $deadline ] || fail "Cancel did not end the join"
        in_lobby xdotool mousemove --window "$connecting" 160 59 sleep 0.1 click 1
        sleep 1
    done
    lobby_back
    grep -q "^Unable to Connect:" "$work/lobby.log" && fail "a cancelled join reported a failure"
    ended=$(ended_refreshes)
    listed_again
    # Esc, pressed on the window.
    stalled_join
    connecting=$(search "^Connecting...$")
    deadline=$((SECONDS + 30))
    while [ -n "$(search "^Connecting...$")" ]; do
        [ $SECONDS -lt $deadline ] || fail "Esc did not end the join"
        # Without a window manager the keyboard follows the pointer once the focus has gone back
        # to the root window: the pointer goes over the window, and the focus is asked for too
        # (without waiting for it, which may never come).
        in_lobby xdotool mousemove --window "$connecting" 20 20
        in_lobby timeout 5 xdotool windowfocus "$connecting" 2>/dev/null
        in_lobby xdotool key Escape
        sleep 1
    done
    lobby_back
    grep -q "^Unable to Connect:" "$work/lobby.log" && fail "a cancelled join reported a failure"
    ended=$(ended_refreshes)
    listed_again
    # Left alone, the join fails with its box; OK brings the lobby back.
    stalled_join
    wait_for 60 "the failed join's box" 'test -n "$(search "^Unable to Connect$")"'
    grep -q "^Unable to Connect: " "$work/lobby.log" || fail "the failed join's box said nothing"
    deadline=$((SECONDS + 30))
    while [ -n "$(search "^Unable to Connect$")" ]; do
        [ $SECONDS -lt $deadline ] || fail "the failed join's box did not close"
        box=$(search "^Unable to Connect$")
        [ -n "$box" ] || break
        in_lobby xdotool mousemove --window "$box" 20 20
        in_lobby timeout 5 xdotool windowfocus "$box" 2>/dev/null
        in_lobby xdotool key Return
        sleep 1
    done
    lobby_back
    ended=$(ended_refreshes)
    listed_again
fi
# The LAN game is the only row: a double-click joins it. (Only what the host says from now on
# counts: a stopped host may have taken, and dropped, a cancelled join once it went on.)
since=$(wc -l <"$work/host.log")
joined() { tail -n +$((since + 1)) "$work/host.log" | grep -q "players=2"; }
deadline=$((SECONDS + 60))
until joined; do
    [ $SECONDS -lt $deadline ] || fail "the lobby did not join the LAN game by a double-click"
    [ -n "$(search "^Starbrawl  v1.2$")" ] ||
        in_lobby xdotool mousemove --window "$wl" 60 66 sleep 0.1 click --repeat 2 --delay 80 1
    sleep 1
done
wait_for 30 "the joined game's window" 'test -n "$(search "^Starbrawl  v1.2$")"'
echo "PASS"
