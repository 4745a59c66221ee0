# Sourced by the list-server bench scripts: starts "$build/bin/voidrun-listserver" on a free
# loopback port with its database and log in "$work", no sweep during the run (so every game
# stays listed), and room for "$games" games from the one address that seeds them. Sets
# server_pid and port; exits with the server's log when it does not start.
start_listserver() {
    "$build/bin/voidrun-listserver" --listen 127.0.0.1 --port 0 --db "$work/bench.db" \
        --sweep-interval 86400 --max-games-per-address "$games" 2>"$work/server.log" &
    server_pid=$!
    await_listserver_port "$work/server.log"
}

# Waits up to 5 s for the list server logging to LOG to say where it listens; sets port, or exits
# with that log when it never does.
await_listserver_port() {
    port=""
    for _ in $(seq 1 100); do
        port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$1")
        [[ -n "$port" ]] && return 0
        sleep 0.05
    done
    echo "the list server did not start:" >&2
    cat "$1" >&2
    exit 1
}
