#!/usr/bin/env bash
# Makes sure a list server answers on 127.0.0.1:80, so the lobby's default address
# (localhost/listserver.php) works on a fresh machine: when nothing answers there, starts
# build/bin/voidrun-listserver in the background and returns. Never fails its caller.
#
# Environment: VOIDRUN_LISTSERVER (the program), XDG_DATA_HOME (where the games are kept).
set -u

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${VOIDRUN_LISTSERVER:-$root/build/bin/voidrun-listserver}
data=${XDG_DATA_HOME:-$HOME/.local/share}/voidrun
db=$data/listserver.db
log=$data/listserver.log

note() { echo "voidrun: $*" >&2; }

# What 127.0.0.1:80 says to the lobby's "action=listgames": the reply body, empty when nothing
# answered. Bash's /dev/tcp needs no other tool; the time limit covers a port that never replies.
list_reply() {
    timeout 3 bash -c '
        exec 3<>/dev/tcp/127.0.0.1/80 || exit 1
        printf "POST /listserver.php HTTP/1.1\r\nHost: localhost\r\nContent-type: application/x-www-form-urlencoded\r\nContent-length: 16\r\nConnection: close\r\n\r\naction=listgames" >&3
        cat <&3' 2>/dev/null | tr -d '\r' | sed '1,/^$/d'
}

# A list server answers "EMPTY", "ERR" or a list of "address|name" records.
is_list_reply() { [[ "$1" == "EMPTY" || "$1" == "ERR" || "$1" == *"|"* ]]; }

reply=$(list_reply)
if is_list_reply "$reply"; then
    exit 0
fi
if timeout 3 bash -c 'exec 3<>/dev/tcp/127.0.0.1/80' 2>/dev/null; then
    note "something other than a list server holds port 80 on 127.0.0.1; point the lobby at a"
    note "list server elsewhere (ListServer in settings.ini) to host games."
    exit 0
fi
if [[ ! -x "$bin" ]]; then
    note "no list server program at $bin (build the project first); hosting from the lobby"
    note "needs a list server."
    exit 0
fi
mkdir -p "$data"

args=(--listen 127.0.0.1 --port 80 --db "$db")
launcher=()
unprivileged_start=$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start 2>/dev/null || echo 1024)
if [[ $(id -u) -eq 0 ]]; then
    : # root binds port 80, then the server switches to the user "nobody" by itself
elif (( unprivileged_start <= 80 )); then
    : # this system lets any user bind port 80
elif command -v getcap >/dev/null && getcap "$bin" 2>/dev/null | grep -q cap_net_bind_service; then
    : # the program was given the right to bind low ports
elif command -v sudo >/dev/null; then
    if ! sudo -n true 2>/dev/null; then
        if [[ -t 0 ]]; then
            note "port 80 needs root: sudo will ask for your password to start the list server"
            note "(it gives up root for your own user once the port is open)."
            sudo -v || { note "no list server started; the lobby will not find one."; exit 0; }
        else
            note "port 80 needs root and sudo wants a password; no list server started."
            note "Start one with: sudo $bin ${args[*]} --user $(id -un)"
            exit 0
        fi
    fi
    launcher=(sudo -n)
    args+=(--user "$(id -un)")
else
    note "port 80 needs root (or CAP_NET_BIND_SERVICE: sudo setcap cap_net_bind_service=+ep $bin);"
    note "no list server started, so the lobby will not find one."
    exit 0
fi

nohup "${launcher[@]}" "$bin" "${args[@]}" >>"$log" 2>&1 </dev/null &
server=$!
disown 2>/dev/null || true
# Started through sudo, the process to signal is sudo's, which passes the signal on.
stop="kill $server"
((${#launcher[@]} == 0)) || stop="sudo kill $server"

for _ in $(seq 1 30); do
    if is_list_reply "$(list_reply)"; then
        note "started a list server on 127.0.0.1:80 (log: $log); stop it with: $stop"
        exit 0
    fi
    sleep 0.1
done
note "the list server did not come up; see $log"
exit 0
