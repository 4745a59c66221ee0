# Sourced by the lobby's display tests: their scratch folder, the processes they end, failing with
# the logs, polling, and a private Xvfb display.
# After `begin_session NAME`: $work is a fresh folder, every pid added to `pids` is ended on exit,
# and the folder goes unless the test failed or VOIDRUN_E2E_KEEP is set. A test may define
# `on_finish` (more to undo on exit) and `failure_screenshot` (how to take the display's picture).

begin_session() { # NAME
    work=$(mktemp -d "/tmp/$1-XXXXXX")
    pids=()
    trap finish EXIT
}

finish() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    if declare -F on_finish >/dev/null; then on_finish; fi
    if [ "${keep:-0}" = 1 ] || [ -n "${VOIDRUN_E2E_KEEP:-}" ]; then echo "files kept in $work"; else rm -rf "$work"; fi
}

# What the display showed when a test failed: where the pointer is and which window has the
# keyboard, and every window with its place, in stacking order (the topmost last).
describe_display() {
    [ -n "${DISPLAY:-}" ] || return 0
    echo "== display $DISPLAY"
    echo "pointer: $(xdotool getmouselocation 2>&1)"
    local focus
    focus=$(xdotool getwindowfocus -f 2>/dev/null)
    echo "keyboard focus: ${focus:-none} $([ -n "$focus" ] && xdotool getwindowname "$focus" 2>/dev/null)"
    if command -v xwininfo >/dev/null; then xwininfo -root -tree 2>&1 | grep -v '^ *$' | head -60; fi
}

fail() {
    echo "FAIL: $*"
    if declare -F display_diagnostics >/dev/null; then display_diagnostics; else describe_display; fi
    if declare -F failure_screenshot >/dev/null; then
        failure_screenshot
    elif [ -n "${DISPLAY:-}" ]; then
        import -display "$DISPLAY" -window root "$work/failure.png" 2>/dev/null
    fi
    for f in "$work"/*.log; do echo "== $f"; grep -v '^ALSA' "$f" | tail -25; done
    keep=1
    exit 1
}

# wait_for SECONDS DESCRIPTION COMMAND: polls the shell command COMMAND every 0.1 s until it
# succeeds; fails the test after SECONDS.
wait_for() {
    local deadline=$((SECONDS + $1)) what=$2
    until eval "$3"; do
        [ $SECONDS -lt $deadline ] || fail "timed out waiting for $what"
        sleep 0.1
    done
}

# x_query COMMAND...: runs an X client's query (an xdotool search, for one) and prints what it
# printed. xdotool ends at the first X error, and a search meets one whenever a window goes away
# while it looks at it (the lobby's short-lived probe window, a box that closes): it then printed
# nothing, or part of its list, and is asked again. COMMAND may start with a prefix that runs it
# elsewhere (ip netns exec ...). Its status is that of the last try.
x_query() {
    local err="$work/x_query.$BASHPID.err" out status try
    for try in $(seq 100); do
        out=$("$@" 2>"$err")
        status=$?
        grep -q "^X Error" "$err" || break
        sleep 0.05
    done
    rm -f "$err"
    [ -z "$out" ] || printf '%s\n' "$out"
    return $status
}

# launch_xvfb NAME GEOMETRY [PREFIX...]: a server of its own (PREFIX runs it, e.g. in a namespace),
# its log in $work/NAME.log; sets xvfb_display to its display (":N").
# Its number is one that no other test's server has at the same time: one whose lock (an flock on
# a file in /tmp, held by this shell until it ends) it got. Xvfb's own choice (-displayfd without a
# number) would be 0 for every test at once, as every number is free in a network namespace of
# its own; yet a server keeps files named after its number on the shared file system (its socket
# in /tmp/.X11-unix, the keymap it compiles into /var/lib/xkb at its start and at every reset),
# and servers of one number overwrite them for one another: one that read another's half-written
# keymap ends at once. Xvfb makes no lock file of its own with -displayfd.
# -noreset: by default the server resets when its last client leaves, and drops every connection
# still being set up meanwhile; a poll (xdotool, xprop) that ends while a program is connecting
# would cost that program its display ("x11 not available").
launch_xvfb() {
    local name=$1 geometry=$2 number lock try server
    shift 2
    for try in $(seq 20); do
        number=$((200 + RANDOM % 800))
        exec {lock}>"/tmp/.voidrun-display-$number.lock"
        if [ -e "/tmp/.X$number-lock" ] || ! flock -n $lock; then
            exec {lock}>&-
            continue
        fi
        : >"$work/$name.display"
        "$@" Xvfb ":$number" -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset \
            3>"$work/$name.display" >"$work/$name.log" 2>&1 &
        server=$!
        pids+=($server)
        wait_for 30 "Xvfb" 'test -s "$work/$name.display" || ! kill -0 $server 2>/dev/null'
        if [ -s "$work/$name.display" ]; then
            xvfb_display=":$number"
            return 0
        fi
        # Taken meanwhile by a server that keeps no lock of ours: another number.
        exec {lock}>&-
    done
    fail "no Xvfb started"
}

# start_xvfb GEOMETRY [PREFIX...]: a display of its own (PREFIX runs it, e.g. in a namespace), made
# the current one; the games then open real windows even when the suite runs headless.
start_xvfb() {
    launch_xvfb xvfb "$@"
    export DISPLAY=$xvfb_display
    export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11
}
