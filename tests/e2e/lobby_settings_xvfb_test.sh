#!/usr/bin/env bash
# The lobby's settings.ini as players meet it, under a window manager (openbox on Xvfb), against the
# real list server in a private network namespace. Started and closed by its close box ten times,
# also with the list server down and its box open while the window is framed, the lobby opens
# where it was saved each time and saves the same place again (no creep by the frame's edge); a
# place that lies outside every display opens centred on the first one, and is saved there. A
# 100 MB settings.ini is neither read nor replaced, and the temporary files of a save that died
# with its lobby are cleared at the next start.
# Usage: lobby_settings_xvfb_test.sh VOIDRUN VOIDRUN_LISTSERVER (VOIDRUN_E2E_KEEP=1 keeps its files;
# they are kept anyway when it fails). Exit code 77: skipped.
set -uo pipefail

voidrun=$1
listserver=$2
for tool in Xvfb openbox xdotool xwininfo xprop unshare ip; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
if [ "${VOIDRUN_IN_NETNS:-}" != 1 ]; then
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root for port 80 and a network namespace"; exit 77; }
    VOIDRUN_IN_NETNS=1 exec unshare --net "$0" "$@"
fi
ip link set lo up

. "$(dirname "$0")/xvfb_session.sh"
begin_session voidrun-lobby-settings

start_xvfb 1024x768x24
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 30 "openbox" 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window'

"$listserver" --listen 127.0.0.1 --port 80 --db "$work/games.db" --user root \
    >"$work/listserver.log" 2>&1 &
listserver_pid=$!
pids+=($listserver_pid)
wait_for 30 "the list server" 'grep -q "listening on" "$work/listserver.log"'

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export VOIDRUN_STATUS=1
mkdir -p "$work/p"
cp "$voidrun" "$work/p/voidrun"

lobby_of() {
    x_query xdotool search --all --onlyvisible --pid "$1" --name "^Voidrun - Server List$" | head -1
}
place() { # WINDOW: "X,Y" of its client area on the screen, in pixels
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x "," y}'
}
saved() { # the place in settings.ini, "LEFT,TOP" in twips
    awk -F= '/^ServerListLeft=/ {x=$2} /^ServerListTop=/ {y=$2} END {print x "," y}' "$work/p/settings.ini"
}
framed() { # WINDOW: the window manager has put its frame around it
    xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = '
}
box_of() { # PID: its message box
    x_query xdotool search --all --onlyvisible --pid "$1" --name "^Voidrun\$" | head -1
}
# run N X,Y [box]: starts the lobby, waits until its first refresh has ended and its window's
# client area stands at X,Y (pixels), and closes it by its close box (alt+F4, which the window
# manager turns into the close request). With "box" the list server is down: the lobby's box opens
# at once, while the window manager frames the window, and is read for 2 s before its OK.
run() {
    (cd "$work/p" && exec ./voidrun) >"$work/run$1.log" 2>&1 &
    local pid=$!
    pids+=($pid)
    if [ "${3:-}" = box ]; then
        wait_for 30 "the box that the list server cannot be reached (start $1)" \
            'test -n "$(box_of $pid)"'
        sleep 2  # the player reads the box: not a wait for anything
        local b
        b=$(box_of $pid)
        xdotool windowactivate --sync "$b" 2>/dev/null || xdotool windowfocus --sync "$b" 2>/dev/null
        xdotool key Return
    fi
    wait_for 30 "the lobby's window (start $1)" 'test -n "$(lobby_of $pid)"'
    local w
    w=$(lobby_of $pid)
    wait_for 30 "the frame around the lobby (start $1)" "framed $w"
    wait_for 30 "the lobby's refresh (start $1)" \
        "grep -qE '^lobby status: (No games found\\.|Done\\.|No games list received\\.)\$' '$work/run$1.log'"
    local deadline=$((SECONDS + 30)) at
    until at=$(place "$w"); [ "$at" = "$2" ]; do
        [ $SECONDS -lt $deadline ] || fail "start $1: the lobby stands at $at, not at $2"
        sleep 0.1
    done
    xdotool windowactivate --sync "$w" 2>/dev/null || xdotool windowfocus --sync "$w" 2>/dev/null
    xdotool key alt+F4
    wait_for 30 "the lobby to end on its close box (start $1)" '! kill -0 $pid 2>/dev/null'
    wait $pid || fail "the lobby ended with $? (start $1)"
}

# --- Ten starts from a place on the screen, the last five with the list server down: the same
# place every time.
printf '[Windows]\nServerListLeft=3000\nServerListTop=3000\n[Graphics]\nUseDirectX=0\n' \
    >"$work/p/settings.ini"
for i in 1 2 3 4 5 6 7 8 9 10; do
    if [ $i = 6 ]; then
        kill "$listserver_pid"
        wait "$listserver_pid" 2>/dev/null
    fi
    if [ $i -ge 6 ]; then run $i 200,200 box; else run $i 200,200; fi
    [ "$(saved)" = "3000,3000" ] || fail "start $i: the place was saved as $(saved), not 3000,3000"
done

# --- A place beyond every display (4000,2000 on a 1024x768 screen) opens centred on the first
# display, and is saved there. The window is 595 x 337 pixels (8925 x 5055 twips).
printf '[Windows]\nServerListLeft=60000\nServerListTop=30000\n[Graphics]\nUseDirectX=0\n' \
    >"$work/p/settings.ini"
run 11 214,215 box
[ "$(saved)" = "3210,3225" ] || fail "the centred place was saved as $(saved), not 3210,3225"
run 12 214,215 box
[ "$(saved)" = "3210,3225" ] || fail "the centred place was saved again as $(saved)"

# --- A 100 MB settings.ini (its keys first, then nothing but zeros): the lobby opens at its design
# place, centred, says on stderr that it did not read the file, and leaves the file as it is.
printf '[Windows]\nServerListLeft=3000\nServerListTop=3000\n[Graphics]\nUseDirectX=0\n' \
    >"$work/p/settings.ini"
truncate -s 100M "$work/p/settings.ini"
before=$(stat -c '%i %s %Y' "$work/p/settings.ini")
run 13 214,215 box
grep -q "settings in .*/settings.ini are not read" "$work/run13.log" ||
    fail "the lobby did not say that it left the big file unread"
grep -q "settings were not saved to .*/settings.ini" "$work/run13.log" ||
    fail "the lobby did not say that it did not save over the big file"
[ "$(stat -c '%i %s %Y' "$work/p/settings.ini")" = "$before" ] ||
    fail "the big settings.ini was changed: $(stat -c '%i %s %Y' "$work/p/settings.ini"), was $before"

# --- The temporary files of saves that died with their lobbies go at the next start; one of a
# lobby that still runs (here: this script) stays.
printf '[Windows]\nServerListLeft=3000\nServerListTop=3000\n[Graphics]\nUseDirectX=0\n' \
    >"$work/p/settings.ini"
sh -c 'exit 0' &
dead=$!
wait $dead
printf '[User]\n' >"$work/p/settings.ini.tmp-$dead-0"
printf '[User]\n' >"$work/p/settings.ini.tmp-$dead-14"
printf '[User]\n' >"$work/p/settings.ini.tmp-$$-2"
run 14 200,200 box
[ ! -e "$work/p/settings.ini.tmp-$dead-0" ] && [ ! -e "$work/p/settings.ini.tmp-$dead-14" ] ||
    fail "a dead lobby's temporary settings file was left: $(ls "$work/p")"
[ -e "$work/p/settings.ini.tmp-$$-2" ] || fail "a running lobby's temporary settings file was removed"
[ "$(saved)" = "3000,3000" ] || fail "the settings were not saved beside the temporaries: $(saved)"
echo "PASS"
