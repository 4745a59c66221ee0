#!/usr/bin/env bash
# The lobby as players go through it, on a real X display (Xvfb, with the openbox window manager)
# against the real list server on 127.0.0.1:80, in a private network namespace: the program's own
# message boxes (Return, Esc, OK, SIGTERM), a taken game port that registers nothing, back to the
# lobby after Esc, the close box and a failed join, the hosted game's removal, the status line
# after a refusal, a game hosted with computer players chosen in the lobby, and the window
# reopening where it was closed, also beyond 32767 twips.
# Usage: lobby_flow_xvfb_test.sh VOIDRUN VOIDRUN_LISTSERVER [rehost]
#   rehost: also host the same name again within 5 s of leaving it, which the list server must
#   accept (it frees a name at once when its adder removes a game whose host is silent).
# VOIDRUN_E2E_KEEP=1 keeps its files and screenshots; they are kept anyway when it fails.
# Exit code 77: skipped.
set -uo pipefail

voidrun=$1
listserver=$2
mode=${3:-flow}
for tool in Xvfb openbox xdotool xwininfo xprop import convert unshare ip; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
if [ "${VOIDRUN_IN_NETNS:-}" != 1 ]; then
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root for port 80 and a network namespace"; exit 77; }
    VOIDRUN_IN_NETNS=1 exec unshare --net "$0" "$@"
fi
ip link set lo up

. "$(dirname "$0")/xvfb_session.sh"
begin_session voidrun-lobby-flow

# Wide enough for a place beyond 32767 twips (2184 pixels).
start_xvfb 3200x1000x24
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 30 "openbox" 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window'

# The list server as it is installed, only on this namespace's loopback.
"$listserver" --listen 127.0.0.1 --port 80 --db "$work/games.db" --user root \
    >"$work/listserver.log" 2>&1 &
pids+=($!)
wait_for 30 "the list server" 'grep -q "listening on" "$work/listserver.log"'

# Under the sanitizers the games on this display run without the leak check: the system's OpenGL
# driver and D-Bus library keep memory until the process ends. Every other check stays on.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export VOIDRUN_STATUS=1  # status lines of the lobbies and the games on stderr

# Each player's program in its own folder, with its own settings.ini: Classic engine (the
# software OpenGL of Xvfb is slow), names already typed.
player() { # FOLDER SETTINGS
    mkdir -p "$work/$1"
    cp "$voidrun" "$work/$1/voidrun"
    printf '%b' "$2" >"$work/$1/settings.ini"
}
player a '[Windows]\nServerListLeft=1500\nServerListTop=1500\n[Graphics]\nUseDirectX=0\n[User]\nPlayer=Ann\nGame=Full Test\n'
player b '[Windows]\nServerListLeft=12000\nServerListTop=1500\n[Graphics]\nUseDirectX=0\n[User]\nPlayer=Bea\nGame=Second Round\n'
player c '[Windows]\nServerListLeft=1500\nServerListTop=1500\n[Graphics]\nUseDirectX=0\n[User]\nPlayer=Cy\nGame=Bot Duel\n'
player d '[Windows]\nServerListLeft=37500\nServerListTop=4500\n'

windows_of() { # PID NAME: the visible windows of process PID whose title is NAME
    x_query xdotool search --all --onlyvisible --pid "$1" --name "^$2\$"
}
lobby_of() { windows_of "$1" "Voidrun - Server List" | head -1; }
game_of() { windows_of "$1" "Starbrawl  v1.2" | head -1; }
box_of() { windows_of "$1" "$2" | head -1; }
count() { grep -c "$1" "$work/listserver.log"; }
said() { grep -qF -- "$2" "$work/$1.log"; }  # FOLDER TEXT: the program wrote TEXT on stderr
said_count() { grep -cF -- "$2" "$work/$1.log"; }
# click WINDOW X Y [REPEAT]: pixels from the client area's top-left.
click() {
    xdotool mousemove --window "$1" "$2" "$3" sleep 0.1 click --repeat "${4:-1}" --delay 80 1
    sleep 0.2
}
# (Never with --clearmodifiers: while a window manager still holds a click back, xdotool sees the
# button as held, lets it go and presses it again around the key, a second click wherever the
# pointer stands, on the lobby's Join button for one.)
press() { # WINDOW KEY: the key pressed with WINDOW focused
    xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1" 2>/dev/null
    xdotool key "$2"
}
red_in() { # WINDOW: the pixels of the critical icon's red in its picture
    import -display "$DISPLAY" -window "$1" "$work/window.png" 2>/dev/null
    convert "$work/window.png" -format %c histogram:info:- 2>/dev/null |
        awk '/#C81E1E/ {n += $1} END {print n + 0}'
}
place() { # WINDOW: "X,Y" of its client area on the screen
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x "," y}'
}
start() { # FOLDER: starts that player's program; its pid in $started
    (cd "$work/$1" && exec ./voidrun) >"$work/$1.log" 2>&1 &
    started=$!
    pids+=($started)
}
refreshed() { # FOLDER N: the program's lobby ended its refresh at least N times
    [ "$(grep -cE '^lobby status: (No games found\.|Done\.|No games list received\.)$' "$work/$1.log")" -ge "$2" ]
}
# open_lobby FOLDER: starts that player's program and waits for its lobby's window and the end
# of its first refresh; the pid in $started, the window in $lobby.
open_lobby() {
    start "$1"
    wait_for 30 "lobby $1's window" 'test -n "$(lobby_of $started)"'
    lobby=$(lobby_of $started)
    wait_for 30 "lobby $1's first refresh" "refreshed $1 1"
}
# The lobby's buttons and boxes, pixels of its client area.
refresh_button="170 22"
join_button="270 22"
host_button="367 22"
first_row="60 66"
force_ip="465 288"
ip_box="500 308"
bots_up="422 312"

# --- A's lobby opens where its settings put it and finds no games.
open_lobby a
a=$started wa=$lobby
[ "$(place "$wa")" = "100,100" ] || fail "lobby A opened at $(place "$wa"), not at 100,100"
import -display "$DISPLAY" -window root "$work/lobby.png"

# --- The program's own boxes: Join without a game asks for one; Return, Esc and OK close it.
for how in Return Escape OK; do
    n=$(said_count a "Voidrun: Select a game to join.")
    click "$wa" $join_button
    wait_for 30 "the box of a Join without a game ($how)" 'test -n "$(box_of $a Voidrun)"'
    wait_for 30 "the box's text on stderr ($how)" \
        '[ "$(said_count a "Voidrun: Select a game to join.")" -gt "$n" ]'
    box=$(box_of $a Voidrun)
    if [ "$how" = Return ]; then
        import -display "$DISPLAY" -window root "$work/box.png"
        [ "$(red_in "$box")" = 0 ] || fail "the plain box shows an icon"
    fi
    if [ "$how" = OK ]; then
        eval "$(xdotool getwindowgeometry --shell "$box")"
        click "$box" $((WIDTH / 2)) $((HEIGHT - 27))
    else
        press "$box" "$how"
    fi
    wait_for 30 "$how to close the box" 'test -z "$(box_of $a Voidrun)"'
done

# --- A taken game port: the bind error box, and nothing is registered.
mkdir -p "$work/holder"
SDL_VIDEODRIVER=dummy "$voidrun" --host --player Holder --classic >"$work/holder.log" 2>&1 &
holder=$!
pids+=($holder)
wait_for 30 "the program holding the game port" 'said holder "status fps="'
adds=$(count addgame)
click "$wa" $host_button
wait_for 30 "the taken port's box" 'test -n "$(box_of $a "Socket Bind Error")"'
said a "Socket Bind Error: Unable to bind socket on port 28808.  Clear the port, change ports, or reboot!" ||
    fail "the taken port's text is not on stderr"
# It carries the critical icon, a red disc; the plain boxes have none.
[ "$(red_in "$(box_of $a "Socket Bind Error")")" -gt 200 ] || fail "the taken port's box has no critical icon"
press "$(box_of $a "Socket Bind Error")" Return
wait_for 30 "the taken port's box to close" 'test -z "$(box_of $a "Socket Bind Error")"'
[ "$(count addgame)" = "$adds" ] || fail "a game was registered although its port was taken"
test -n "$(lobby_of $a)" || fail "A's lobby went away after the taken port"
kill -TERM $holder
wait $holder

# --- A hosts "Full Test"; Esc leaves the game and brings the lobby back, which removes the game.
click "$wa" $host_button
wait_for 30 "A's registration" 'test "$(count "addgame.*SUCCESS")" -ge 1'
wait_for 30 "A's game window" 'test -n "$(game_of $a)"'
test -z "$(lobby_of $a)" || fail "A's lobby is still visible during its game"
wait_for 30 "A's game running" 'said a "players=1"'
removals=$(count removegames)
press "$(game_of $a)" Escape
left=$(date +%s%N)
wait_for 30 "A's lobby back after Esc" 'test -n "$(lobby_of $a)"'
test -z "$(game_of $a)" || fail "A's game window stayed after Esc"
[ "$(lobby_of $a)" = "$wa" ] || fail "A's lobby came back as another window"
wait_for 30 "A's removal of its game" 'test "$(count removegames)" -gt "$removals"'
grep "removegames" "$work/listserver.log" | tail -1 | grep -q "127.0.0.1" ||
    fail "the removal did not come from A's address"
wait_for 30 "A's refresh after its game" 'refreshed a 2'
[ "$(place "$wa")" = "100,100" ] || fail "A's lobby came back at $(place "$wa"), not at 100,100"

if [ "$mode" = rehost ]; then
    # The same name again at once: the list server frees it for its own adder.
    adds=$(count "addgame.*SUCCESS")
    click "$wa" $host_button
    wait_for 30 "A's second registration of Full Test" 'test "$(count "addgame.*SUCCESS")" -gt "$adds"'
    took=$((($(date +%s%N) - left) / 1000000))
    echo "re-hosted Full Test $took ms after leaving it"
    [ $took -le 5000 ] || fail "re-hosting took $took ms"
    wait_for 30 "A's second game window" 'test -n "$(game_of $a)"'
    press "$(game_of $a)" Escape
    wait_for 30 "A's lobby back" 'test -n "$(lobby_of $a)"'
    echo PASS
    exit 0
fi

# --- B hosts "Second Round"; A lists it, joins it, and Esc brings A's lobby back.
open_lobby b
b=$started wb=$lobby
click "$wb" $host_button
wait_for 30 "B's game window" 'test -n "$(game_of $b)"'
grep -q 'addgame SUCCESS ("Second Round"' "$work/listserver.log" || fail "B's game was not registered"
wait_for 30 "B's game running" 'said b "players=1"'
n=$(grep -cE '^lobby status: (No games found|Done)\.$' "$work/a.log")
click "$wa" $refresh_button
wait_for 30 "A's refresh that finds B's game" 'refreshed a $((n + 1))'
click "$wa" $first_row 2
wait_for 30 "A's game window as B's client" 'test -n "$(game_of $a)"'
wait_for 30 "two players in B's game" 'said b "players=2"'
press "$(game_of $a)" Escape
wait_for 30 "A's lobby back after Esc" 'test -n "$(lobby_of $a)"'
wait_for 30 "A's refresh after its game" 'refreshed a $((n + 2))'

# --- B's game ends by its close box: B's lobby comes back and removes the game.
removals=$(count removegames)
xdotool windowactivate --sync "$(game_of $b)" 2>/dev/null
xdotool key alt+F4
wait_for 30 "B's lobby back after the close box" 'test -n "$(lobby_of $b)"'
wait_for 30 "B's removal of its game" 'test "$(count removegames)" -gt "$removals"'

# --- A joins the game it still lists: nobody answers, the box says so, and A's lobby comes back.
click "$wa" $first_row 2
wait_for 30 "A's join attempt" 'test -z "$(lobby_of $a)"'
wait_for 30 "the failed join's box" 'test -n "$(box_of $a "Unable to Connect")"'
said a "Unable to Connect: Unable to connect to server.  Try again later, or use another server." ||
    fail "the failed join's text is not on stderr"
press "$(box_of $a "Unable to Connect")" Return
wait_for 30 "A's lobby back after the failed join" 'test -n "$(lobby_of $a)"'
wait_for 30 "A's refresh after the failed join" 'refreshed a $((n + 3))'

# --- A registers an address the list server refuses: the status line ends with the refusal,
# and SIGTERM while its box is open ends the program as OK would have, with the settings saved.
click "$wa" $force_ip
click "$wa" $ip_box
xdotool type --delay 30 "0.1.2.3"
sleep 0.2
click "$wa" $host_button
wait_for 30 "the refusal's box" 'test -n "$(box_of $a Voidrun)"'
said a "Voidrun: ListServer Error" || fail "the refusal is not on stderr"
wait_for 30 "the refusal in the status line" 'said a "lobby status: ListServer Error"'
kill -TERM $a
wait_for 30 "A to end on SIGTERM with its box open" '! kill -0 $a 2>/dev/null'
wait $a
code=$?
[ $code = 0 ] || fail "A ended with $code on SIGTERM"
grep -q "^ForceIP=1$" "$work/a/settings.ini" && grep -q "^IP=0.1.2.3$" "$work/a/settings.ini" ||
    fail "A's settings were not saved: $(cat "$work/a/settings.ini")"
grep -q "^Game=Full Test$" "$work/a/settings.ini" || fail "A's game name was not saved"
kill -TERM $b
wait $b || fail "B did not end cleanly"

# --- C hosts with two computer players chosen in its lobby: its game has three players.
open_lobby c
c=$started wc=$lobby
click "$wc" $bots_up
click "$wc" $bots_up
click "$wc" $host_button
wait_for 30 "C's game window" 'test -n "$(game_of $c)"'
wait_for 30 "C's game with its two computer players" 'said c "players=3"'
grep -q "^Bots" "$work/c/settings.ini" && fail "the computer players went into settings.ini"
kill -TERM $c
wait $c || fail "C did not end cleanly"

# --- A lobby beyond 32767 twips reopens exactly where it was, and where it was moved to.
open_lobby d
d=$started wd=$lobby
[ "$(place "$wd")" = "2500,300" ] || fail "lobby D opened at $(place "$wd"), not at 2500,300"
kill -TERM $d
wait $d
grep -q "^ServerListLeft=37500$" "$work/d/settings.ini" && grep -q "^ServerListTop=4500$" "$work/d/settings.ini" ||
    fail "D's place was saved as $(grep ServerList "$work/d/settings.ini" | tr '\n' ' ')"
open_lobby d
d=$started wd=$lobby
[ "$(place "$wd")" = "2500,300" ] || fail "lobby D reopened at $(place "$wd"), not at 2500,300"
xdotool windowmove "$wd" 2300 400
sleep 0.5
moved=$(place "$wd")
kill -TERM $d
wait $d
open_lobby d
d=$started wd=$lobby
[ "$(place "$wd")" = "$moved" ] || fail "lobby D reopened at $(place "$wd"), not at $moved where it was closed"
kill -TERM $d
wait $d || fail "D did not end cleanly"
echo "PASS"
