#!/usr/bin/env bash
# Name lookups never freeze the lobby: in a network namespace of its own whose only name server
# (on its loopback) never answers, the lobby's window keeps working while the list server's name
# is looked up: Stop ends the lookup, and so do the close box and SIGTERM (settings saved). A
# machine whose own host name does not resolve registers the address of its interface.
# Usage: lobby_lookup_xvfb_test.sh VOIDRUN VOIDRUN_LISTSERVER SILENT_UDP_PORT
# (VOIDRUN_E2E_KEEP=1 keeps its files.) Exit code 77: skipped.
set -uo pipefail

voidrun=$1
listserver=$2
silent=$3
for tool in Xvfb openbox xdotool xprop unshare ip mount hostname; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
if [ "${VOIDRUN_IN_NETNS:-}" != 1 ]; then
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root for namespaces and port 80"; exit 77; }
    # Its own network, its own view of /etc (resolver and name service files) and its own host
    # name: nothing of the machine's changes.
    VOIDRUN_IN_NETNS=1 exec unshare --net --mount --uts "$0" "$@"
fi
mount --make-rprivate /
ip link set lo up
# The one interface besides loopback, with a documentation address that exists only here: one
# end of a veth pair whose other end stays in this namespace too.
ip link add vr0 type veth peer name vr1 && ip addr add 192.0.2.10/24 brd + dev vr0 &&
    ip link set vr0 up && ip link set vr1 up || { echo "SKIP: no veth pair"; exit 77; }

. "$(dirname "$0")/xvfb_session.sh"
begin_session voidrun-lobby-lookup
# ended_within SECONDS PID: true when PID ended within SECONDS (then $code holds its exit code).
ended_within() {
    local deadline=$(($(date +%s%N) + $1 * 1000000000))
    while kill -0 "$2" 2>/dev/null; do
        [ "$(date +%s%N)" -lt $deadline ] || return 1
        sleep 0.05
    done
    wait "$2"
    code=$?
}

# Names are looked up in the hosts file (which lacks the ones used here), then at a name server
# on this namespace's loopback that takes every question and never answers.
printf 'hosts: files dns\n' >"$work/nsswitch.conf"
# The resolver asks it as long as it ever does (5 tries of 30 s): a lobby that waited for the
# lookup would stay frozen far longer than any deadline below.
printf 'nameserver 127.0.0.1\noptions timeout:30 attempts:5\n' >"$work/resolv.conf"
mount --bind "$work/nsswitch.conf" /etc/nsswitch.conf && mount --bind "$work/resolv.conf" /etc/resolv.conf &&
    hostname voidrun-unlisted-machine || { echo "SKIP: cannot set this namespace's resolver"; exit 77; }
"$silent" 127.0.0.1 53 >"$work/nameserver.log" 2>&1 &
pids+=($!)
wait_for 30 "the silent name server" 'grep -q bound "$work/nameserver.log"'

start_xvfb 1024x768x24
export VOIDRUN_STATUS=1
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
# The close box below is the window manager's: openbox must manage this display. On a loaded
# machine it can fail to open the display it was given and end; it is started again then.
start_openbox() {
    openbox --sm-disable >>"$work/openbox.log" 2>&1 &
    openbox_pid=$!
    pids+=($openbox_pid)
}
start_openbox
deadline=$((SECONDS + 60))
until kill -0 $openbox_pid 2>/dev/null &&
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; do
    [ $SECONDS -lt $deadline ] || fail "openbox did not manage the display"
    kill -0 $openbox_pid 2>/dev/null || start_openbox
    sleep 0.5
done
"$listserver" --listen 127.0.0.1 --port 80 --db "$work/games.db" --user root \
    >"$work/listserver.log" 2>&1 &
pids+=($!)
wait_for 30 "the list server" 'grep -q "listening on" "$work/listserver.log"'

lobby_of() {
    x_query xdotool search --all --onlyvisible --pid "$1" --name "^Voidrun - Server List\$" | head -1
}
click() { # WINDOW X Y
    xdotool mousemove --window "$1" "$2" "$3" sleep 0.1 click 1
    sleep 0.2
}
start() { # FOLDER: its program started; the pid in $started
    (cd "$work/$1" && exec ./voidrun) >"$work/$1.log" 2>&1 &
    started=$!
    pids+=($started)
}
player() { # FOLDER SETTINGS
    mkdir -p "$work/$1"
    cp "$voidrun" "$work/$1/voidrun"
    printf '%b' "$2" >"$work/$1/settings.ini"
}
stop_button="73 22"
refresh_button="170 22"
host_button="367 22"

# until_seen SECONDS FILE LINE ACTION...: repeats ACTION every 2 s until FILE holds LINE (a whole
# line); false after SECONDS. A click that reaches the window before it takes input is not lost.
until_seen() {
    local deadline=$((SECONDS + $1)) file=$2 line=$3
    shift 3
    until grep -qxF -- "$line" "$file"; do
        [ $SECONDS -lt $deadline ] || return 1
        "$@"
        local turn=$((SECONDS + 2))
        until grep -qxF -- "$line" "$file" || [ $SECONDS -ge $turn ]; do sleep 0.1; done
    done
}
close_box() { # WINDOW: alt+F4 with WINDOW active
    xdotool windowactivate --sync "$1" 2>/dev/null
    xdotool key alt+F4
}
# ended_closing SECONDS PID WINDOW: the close box pressed until PID ends, SECONDS at most.
ended_closing() {
    local deadline=$((SECONDS + $1))
    while kill -0 "$2" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || return 1
        close_box "$3"
        ended_within 3 "$2" && return 0
    done
    wait "$2"
    code=$?
}

# --- The list server's name cannot be looked up: the window answers Stop, then its close box.
# The lookup is under way from the start and stays so: nothing answers it.
player a '[Graphics]\nUseDirectX=0\n[User]\nListServer=games.voidrun.test/listserver.php\nPlayer=Ann\n'
start a
a=$started
wait_for 30 "lobby A's window" 'test -n "$(lobby_of $a)"'
wa=$(lobby_of $a)
until_seen 30 "$work/a.log" "lobby status: Stopped." click "$wa" $stop_button ||
    fail "Stop did not end the lookup"
grep -q "Unable to resolve host" "$work/a.log" && fail "a stopped lookup was reported as failed"
until_seen 30 "$work/a.log" "lobby status: Connecting to ListServer..." \
    click "$wa" $refresh_button || fail "Refresh did not start another lookup"
ended_closing 30 $a "$wa" || fail "the close box did not end the lobby during a lookup"
[ $code = 0 ] || fail "the lobby closed during a lookup ended with $code"
grep -q "^Player=Ann$" "$work/a/settings.ini" || fail "A's settings were not saved"

# --- SIGTERM during the lookup ends the program at once, its settings saved.
player b '[Graphics]\nUseDirectX=0\n[User]\nListServer=games.voidrun.test/listserver.php\nPlayer=Bea\n'
start b
b=$started
wait_for 30 "lobby B's window" 'test -n "$(lobby_of $b)"'
kill -TERM $b
ended_within 30 $b || fail "SIGTERM did not end the lobby during a lookup"
[ $code = 0 ] || fail "the lobby ended with $code on SIGTERM"
grep -q "^Player=Bea$" "$work/b/settings.ini" || fail "B's settings were not saved"

# --- The machine's own name does not resolve (the name server gives up after a second): Host
# registers the address of the machine's interface.
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"$work/resolv.conf"
player c '[Graphics]\nUseDirectX=0\n[User]\nListServer=127.0.0.1/listserver.php\nPlayer=Cid\nGame=Lookup Test\n'
start c
c=$started
wait_for 30 "lobby C's window" 'test -n "$(lobby_of $c)"'
wc=$(lobby_of $c)
wait_for 30 "lobby C's refresh" 'grep -q "^lobby status: No games found.$" "$work/c.log"'
click "$wc" $host_button
wait_for 30 "C's registration" 'grep -q "addgame SUCCESS" "$work/listserver.log"'
grep "addgame SUCCESS" "$work/listserver.log" | grep -q "at 192.0.2.10)" ||
    fail "the game was not registered with the interface's address: $(grep addgame "$work/listserver.log")"
grep -q "Error retrieving local IP" "$work/c.log" && fail "the local address was reported missing"
kill -TERM $c
ended_within 30 $c || fail "C did not end on SIGTERM"
[ $code = 0 ] || fail "C ended with $code"
echo "PASS"
