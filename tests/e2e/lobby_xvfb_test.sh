#!/usr/bin/env bash
# The lobby window on a real X display (Xvfb), driven with xdotool: Refresh against the real list
# server on 127.0.0.1:80, Host Game (registers and starts the game), and a second lobby that lists
# that game and joins it by a double-click. Runs in a private network namespace of its own.
# Usage: lobby_xvfb_test.sh VOIDRUN VOIDRUN_LISTSERVER (VOIDRUN_E2E_KEEP=1 keeps its files and
# screenshots; they are kept anyway when it fails). Exit code 77: skipped.
set -uo pipefail

voidrun=$1
listserver=$2
for tool in Xvfb xdotool import unshare ip; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
if [ "${VOIDRUN_IN_NETNS:-}" != 1 ]; then
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root for port 80 and a network namespace"; exit 77; }
    VOIDRUN_IN_NETNS=1 exec unshare --net "$0" "$@"
fi
ip link set lo up

. "$(dirname "$0")/xvfb_session.sh"
begin_session voidrun-lobby-e2e

start_xvfb 1024x768x24

# No grace period, and a short wait between the two silent checks that drop a game.
"$listserver" --listen 127.0.0.1 --port 80 --db "$work/games.db" --user root --grace 0 \
    --confirm-silence 2 \
    >"$work/listserver.log" 2>&1 &
pids+=($!)
wait_for 30 "the list server" 'grep -q "listening on" "$work/listserver.log"'

# Under the sanitizers the games on this display run without the leak check: the system's OpenGL
# driver and D-Bus library keep memory until the process ends. Every other check stays on.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1

# Each player's program in its own folder, so each keeps its own settings.ini.
for player in a b c; do
    mkdir -p "$work/$player"
    cp "$voidrun" "$work/$player/voidrun"
    cp "$(dirname "$voidrun")"/*.bmp "$work/$player/"  # the accelerated engine's images
done

lobby_window() { # the lobby window of process $1
    x_query xdotool search --all --pid "$1" --name "^Voidrun - Server List$" | head -1
}
game_window_of() {
    x_query xdotool search --all --pid "$1" --onlyvisible --name "^Starbrawl  v1.2$" | head -1
}
count() { grep -c "$1" "$work/listserver.log"; }
# click WINDOW X Y [REPEAT]: pixels from the client area's top-left.
click() {
    xdotool mousemove --window "$1" "$2" "$3" sleep 0.1 click --repeat "${4:-1}" --delay 80 1
    sleep 0.2
}
type_into() { # WINDOW X Y TEXT
    click "$1" "$2" "$3"
    xdotool type --delay 30 "$4"
    sleep 0.2
}

# --- Player A opens the lobby; its first refresh finds no games.
VOIDRUN_STATUS=1 "$work/a/voidrun" >"$work/a.log" 2>&1 &
a=$!
pids+=($a)
wait_for 30 "lobby A's window" 'wa=$(lobby_window $a); test -n "$wa"'
wait_for 30 "lobby A's first list request" 'grep -q "listgames EMPTY" "$work/listserver.log"'
# The refresh then looks for games on the local network for 1.5 s before it ends.
wait_for 30 "lobby A's first refresh" 'grep -q "^lobby status: No games found.$" "$work/a.log"'
sleep 0.2
import -display "$DISPLAY" -window root "$work/lobby.png"

# Refresh asks the list server again.
lists=$(count listgames)
click "$wa" 170 22
wait_for 30 "Refresh's list request" 'test "$(count listgames)" -gt "$lists"'

# The first column's right border dragged 40 pixels to the right.
xdotool mousemove --window "$wa" 104 48 sleep 0.2 mousedown 1 sleep 0.2 \
    mousemove --window "$wa" 124 48 sleep 0.2 mousemove --window "$wa" 144 48 sleep 0.2 mouseup 1
sleep 0.2

# Host Game waits for the end of that refresh.
wait_for 30 "Refresh's end" 'test "$(grep -c "^lobby status: No games found.$" "$work/a.log")" -ge 2'

# --- A hosts: player and game name typed, Host Game clicked.
xdotool windowfocus --sync "$wa" 2>/dev/null || true
type_into "$wa" 500 188 "Ann"
type_into "$wa" 500 236 "Duel"
adds=$(count addgame)
click "$wa" 367 22
wait_for 30 "the add request" 'test "$(count addgame)" -gt "$adds"'
grep -q "addgame.*SUCCESS" "$work/listserver.log" || fail "the game was not registered"
wait_for 30 "A's game window" 'test -n "$(game_window_of $a)"'
wait_for 30 "A's game running" 'grep -q "players=1" "$work/a.log"'
test -z "$(x_query xdotool search --all --onlyvisible --pid $a --name "^Voidrun - Server List$")" ||
    fail "A's lobby is still visible"

# --- Player B's lobby lists A's game; a double-click on its row joins it.
VOIDRUN_STATUS=1 "$work/b/voidrun" >"$work/b.log" 2>&1 &
b=$!
pids+=($b)
wait_for 30 "lobby B's window" 'wb=$(lobby_window $b); test -n "$wb"'
# Typing and clicking start once B's first refresh has ended, with A's game's row in the list
# (A's game keeps the machine busy meanwhile), not when its window merely exists.
wait_for 30 "lobby B's first refresh" 'grep -q "^lobby status: Done.$" "$work/b.log"'
grep -q "^lobby status: Removing inactive games...$" "$work/b.log" &&
    fail "A's game did not answer B's ping"
xdotool windowfocus --sync "$wb" 2>/dev/null || true
type_into "$wb" 500 188 "Bea"
# Keep double-clicking the first row until B's game window opens: a double-click whose two
# presses the loaded machine delivered too far apart is a single click.
deadline=$((SECONDS + 60))
until [ -n "$(game_window_of $b)" ]; do
    [ $SECONDS -lt $deadline ] || fail "B did not join by a double-click"
    grep -q "Enter a player name" "$work/b.log" && fail "B's typed name did not reach its lobby"
    click "$wb" 60 66 2
    sleep 1
done
wait_for 30 "two players in A's game" 'grep -q "players=2" "$work/a.log"'
grep -q "removegames" "$work/listserver.log" && fail "a live game was reported silent"

# --- A's game ends: its lobby takes it off the list as it goes, and the next lobby lists nothing.
kill -TERM $a
wait $a || fail "A's game did not end cleanly"
wait_for 30 "the removal of A's game" 'grep -q "removegames.*removed 1" "$work/listserver.log"'
"$work/c/voidrun" >"$work/c.log" 2>&1 &
c=$!
pids+=($c)
wait_for 30 "lobby C's window" 'wc=$(lobby_window $c); test -n "$wc"'
# C's first refresh may already have come and gone; any list after the removal must be empty.
after_removal() { sed -n '/removegames.*removed 1/,$p' "$work/listserver.log"; }
deadline=$((SECONDS + 30))
until after_removal | grep -q "listgames EMPTY"; do
    [ $SECONDS -lt $deadline ] || fail "Refresh still lists the ended game"
    click "$wc" 170 22
    sleep 0.5
done
after_removal | grep -q "listgames LIST" && fail "a list after the removal still held the ended game"

# The settings of both players were saved beside their programs.
grep -q "^Player=Ann$" "$work/a/settings.ini" || fail "A's settings lack the player"
grep -q "^Game=Duel$" "$work/a/settings.ini" || fail "A's settings lack the game"
width=$(sed -n 's/^GameNameWidth=//p' "$work/a/settings.ini")
[ "$width" -ge 1900 ] && [ "$width" -le 2200 ] || fail "the dragged column was saved as $width twips"
grep -q "^Player=Bea$" "$work/b/settings.ini" || fail "B's settings lack the player"
echo "PASS"
