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

fail() {
    echo "FAIL: $*"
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

# start_xvfb GEOMETRY [PREFIX...]: a display of its own (PREFIX runs it, e.g. in a namespace), made
# the current one; the games then open real windows even when the suite runs headless.
start_xvfb() {
    local geometry=$1
    shift
    # -noreset: a probe that leaves as the last client (xprop, xdotool) must not reset the server
    # under the program that connects next.
    "$@" Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    wait_for 30 "Xvfb" 'test -s "$work/display"'
    export DISPLAY=":$(cat "$work/display")"
    export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11
}
