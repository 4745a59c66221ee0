#!/usr/bin/env bash
# List-server throughput on loopback, in one run: 1,000 listed games and 16 concurrent lobbies
# asking "listgames" of one server on SQLite, one on PostgreSQL, and two on one PostgreSQL
# database side by side (as many lobbies again, spread over both: with the lobbies of one server
# alone, two servers would wait on the lobbies, not serve); then nginx serving the same reply bytes
# as a static file, as the anchor; then lists of 10,000 games, alone and while 500 games a second
# are added (from fewer, so that the lists measured hold 10,000 on average); then the latency of plain adds, alone and while 32 lobbies ask for the removal of
# games whose hosts are silent. Prints requests/s, latency percentiles and the CPU time the
# server's processes spent per request of each (nginx's also at 10,000 games), and the ratios the
# server is held to. CPU per request is the fair figure on a shared machine: requests a second
# mostly measure the load tool and whatever else runs. With 8 CPUs or more, each server (and nginx) gets two CPUs of
# its own, as if on a machine of its own, with one event thread (nginx: one worker) per CPU, and
# the lobbies the rest; PIN=0 turns that off. nginx writes no access log; the server logs every
# request. Not run
# in CI; run it inside a private network namespace
# (the removals ping 127.1.x.y), e.g.
#   unshare --net bash -c 'ip link set lo up; bench/listserver_throughput.sh'
#
#   bench/listserver_throughput.sh                   # a private PostgreSQL, started here
#   bench/listserver_throughput.sh --db postgresql://voidrun@db.example/bench
#   BUILD_DIR=/path SECONDS_TO_RUN=20 CONNECTIONS=16 GAMES=1000 bench/listserver_throughput.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
games=${GAMES:-1000}
connections=${CONNECTIONS:-16}
seconds=${SECONDS_TO_RUN:-10}
pg_uri=""
if [[ ${1:-} == --db ]]; then pg_uri=${2:?--db needs a postgresql:// URI}; fi
source "$root/bench/listserver_start.sh"
cpus=$(nproc)
pin=${PIN:-1}
[[ $cpus -lt 8 ]] && pin=0
# taskset prefixes: the first server's CPUs, the second's, the lobbies'.
on_first=() on_second=() on_lobbies=()
event_threads=4
if [[ $pin == 1 ]]; then
    on_first=(taskset -c 0,1) on_second=(taskset -c 2,3) on_lobbies=(taskset -c "4-$((cpus - 1))")
    event_threads=2  # one per CPU it has, as nginx has one worker per CPU
fi

cmake -S "$root" -B "$build" -DVOIDRUN_BENCH=ON >/dev/null
cmake --build "$build" --target voidrun-listserver listserver_load -j"$(nproc)" >/dev/null

work=$(mktemp -d)
chmod 755 "$work"
pids=()
pg_data=""
pg_as=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [[ -n $pg_data ]]; then
        "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
    [[ -n ${shm:-} && $shm != "$work" ]] && rm -rf "$shm"
    return 0
}
trap cleanup EXIT

# A private PostgreSQL on a socket in $work (no TCP), as nobody when run as root.
start_postgres() {
    pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
    [[ -x $pg_bin/initdb ]] || { echo "PostgreSQL is not installed" >&2; exit 1; }
    mkdir -p "$work/pg"
    [[ $(id -u) -eq 0 ]] && pg_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    [[ $(id -u) -eq 0 ]] && chown nobody:nogroup "$work/pg"
    echo bench-secret >"$work/pg/pw"
    "${pg_as[@]}" "$pg_bin/initdb" -D "$work/pg/data" -U voidrun -A scram-sha-256 \
        --pwfile "$work/pg/pw" --no-sync >/dev/null
    pg_data=$work/pg/data
    "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_data" -l "$work/pg/log" -w -o \
        "-k $work/pg -c listen_addresses= -c max_connections=200" start >/dev/null
    echo "$work/pg:*:*:voidrun:bench-secret" >"$work/pgpass"
    chmod 600 "$work/pgpass"
    [[ $(id -u) -eq 0 ]] && chown nobody:nogroup "$work/pgpass"
    export PGPASSFILE=$work/pgpass
    pg_uri_base="postgresql://voidrun@/DB?host=$work/pg"
    for db in one two; do
        psql -q -h "$work/pg" -U voidrun -d postgres -c "CREATE DATABASE $db" >/dev/null
    done
}

# Starts a list server on --db "$1"; sets $port. No sweep during the run, so every game stays.
# $on_cpus: the taskset prefix it runs under.
start_server() {
    local log=$work/server-$RANDOM.log
    "${on_cpus[@]}" "$build/bin/voidrun-listserver" --listen 127.0.0.1 --port 0 --db "$1" \
        --sweep-interval 86400 --max-games-per-address 100000 --max-games 100000 \
        --max-connections-per-address 4096 --event-threads "$event_threads" "${@:2}" \
        2>"$log" &
    server_pid=$!
    pids+=($!)
    await_listserver_port "$log"
}

load() {
    "${on_lobbies[@]}" "$build/bin/listserver_load" --connections "$connections" --seconds "$seconds" "$@" |
        tee "$work/last"
    rate=$(sed -n 's/^requests\/s: //p' "$work/last")
    p99=$(sed -n 's/.* p99 \([0-9.]*\) .*/\1/p' "$work/last")
    cpu=$(sed -n 's/^server CPU per request: \([0-9.]*\) us.*/\1/p' "$work/last")
}

echo "$cpus CPUs, $games games, $connections lobbies at once, ${seconds}s each"
[[ $pin == 1 ]] && echo "servers on CPUs 0-1 (and 2-3), lobbies on CPUs 4-$((cpus - 1))"
on_cpus=("${on_first[@]}")
echo
echo "== one list server, SQLite"
start_server "$work/bench.db"
"$build/bin/listserver_load" --port "$port" --seed "$games"
load --port "$port" --cpu-of "$server_pid"
sqlite_rate=$rate sqlite_p99=$p99 sqlite_cpu=$cpu
curl -s --data action=listgames "http://127.0.0.1:$port/listserver.php" >"$work/listserver.php"

if [[ -z $pg_uri ]]; then
    start_postgres
    uri_one=${pg_uri_base/DB/one}
    uri_two=${pg_uri_base/DB/two}
else
    uri_one=$pg_uri
    uri_two=$pg_uri
fi
echo
echo "== one list server, PostgreSQL"
start_server "$uri_one"
"$build/bin/listserver_load" --port "$port" --seed "$games"
load --port "$port" --cpu-of "$server_pid"
pg_rate=$rate pg_p99=$p99 pg_cpu=$cpu

echo
echo "== two list servers on one PostgreSQL database, $((2 * connections)) lobbies"
start_server "$uri_two"
first=$port first_pid=$server_pid
"$build/bin/listserver_load" --port "$first" --seed "$games"
on_cpus=("${on_second[@]}")
start_server "$uri_two"
second=$port
on_cpus=("${on_first[@]}")
load --port "$first" --port "$second" --cpu-of "$first_pid" --cpu-of "$server_pid" \
    --connections $((2 * connections))
two_rate=$rate two_p99=$p99 two_cpu=$cpu

echo
workers=4
[[ $pin == 1 ]] && workers=2
echo "== nginx serving the same reply as a static file ($workers workers)"
if [[ -x /usr/sbin/nginx ]]; then
    ngport=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    mkdir -p "$work/nginx/temp" "$work/www"
    cp "$work/listserver.php" "$work/www/"
    cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes $workers;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
    access_log off;
    client_body_temp_path $work/nginx/temp;
    server {
        listen 127.0.0.1:$ngport;
        root $work/www;
        keepalive_timeout 0;
    }
}
CONF
    [[ $(id -u) -eq 0 ]] && sed -i "1i user nobody nogroup;" "$work/nginx/nginx.conf"
    "${on_first[@]}" /usr/sbin/nginx -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
    nginx_pid=$!
    pids+=($!)
    nginx_cpu_of=()
    for _ in $(seq 1 100); do
        [[ $(pgrep -c -P "$nginx_pid" || true) -ge $workers ]] && break
        sleep 0.05
    done
    for pid in $nginx_pid $(pgrep -P "$nginx_pid"); do nginx_cpu_of+=(--cpu-of "$pid"); done
    load --port "$ngport" --get /listserver.php "${nginx_cpu_of[@]}"
    nginx_rate=$rate nginx_p99=$p99 nginx_cpu=$cpu
else
    echo "nginx is not installed"
    nginx_rate="" nginx_p99="" nginx_cpu=""
fi

# Every add waits for its commit to reach the disk; on tmpfs the figures are the server's own,
# not the disk's.
shm=$work
[[ -d /dev/shm && -w /dev/shm ]] && shm=$(mktemp -d /dev/shm/voidrun-bench-XXXXXX)
echo
echo "== one list server, SQLite, 10,000 games, lists while 500 games a second are added"
echo "   (database in $shm)"
start_server "$shm/busy.db"
"$build/bin/listserver_load" --port "$port" --seed 10000
[[ -n $nginx_rate ]] && curl -s --data action=listgames "http://127.0.0.1:$port/listserver.php" >"$work/www/big.php"
load --port "$port" --cpu-of "$server_pid"
big_rate=$rate big_p99=$p99 big_cpu=$cpu
big_port=$port
# The adds' row starts below 10,000 games so that its lists, measured while 500 games a second
# join (after the 1 s warm-up), hold 10,000 on average: compared with the row above, it then
# shows what the adds cost the lists, not what longer lists cost.
add_rate=500
start_server "$shm/adds.db"
"$build/bin/listserver_load" --port "$port" --seed $((10000 - add_rate * (2 + seconds) / 2))
load --port "$port" --write-rate "$add_rate" --cpu-of "$server_pid"
busy_rate=$rate busy_p99=$p99 busy_cpu=$cpu
port=$big_port
nginx_big_rate="" nginx_big_p99="" nginx_big_cpu=""
if [[ -n $nginx_rate ]]; then
    echo
    echo "== nginx serving the reply of 10,000 games as a static file"
    load --port "$ngport" --get /big.php "${nginx_cpu_of[@]}"
    nginx_big_rate=$rate nginx_big_p99=$p99 nginx_big_cpu=$cpu
fi

echo
echo "== plain adds, 4 lobbies at once (database in $shm)"
start_server "$shm/attack.db" --grace 0 --confirm-silence 3600
"$build/bin/listserver_load" --port "$port" --seed "$games"
load --port "$port" --adds --connections 4
calm_p99=$p99
echo
echo "== the same while 32 lobbies ask again and again for removals of silent games"
load --port "$port" --adds --attack 32 --attack-names "$games" --connections 4
attack_p99=$p99

echo
echo "== summary ($(cut -d' ' -f1-3 /proc/loadavg) load on $cpus CPUs)"
printf "%-34s %10s %10s %12s\n" "" "req/s" "p99 ms" "CPU us/req"
row() { printf "%-34s %10s %10s %12s\n" "$1" "$2" "$3" "$4"; }
row "one server, SQLite" "$sqlite_rate" "$sqlite_p99" "$sqlite_cpu"
row "one server, PostgreSQL" "$pg_rate" "$pg_p99" "$pg_cpu"
row "two servers, one PostgreSQL" "$two_rate" "$two_p99" "$two_cpu"
[[ -n $nginx_rate ]] && row "nginx, the same bytes" "$nginx_rate" "$nginx_p99" "$nginx_cpu"
row "10,000 games, SQLite" "$big_rate" "$big_p99" "$big_cpu"
row "10,000 games, 500 adds/s" "$busy_rate" "$busy_p99" "$busy_cpu"
[[ -n $nginx_big_rate ]] && row "nginx, 10,000 games' bytes" "$nginx_big_rate" "$nginx_big_p99" "$nginx_big_cpu"
row "plain adds" "" "$calm_p99" ""
row "plain adds under removal attack" "" "$attack_p99" ""
awk -v two="$two_rate" -v one="$pg_rate" -v cpus="$cpus" -v sc="$sqlite_cpu" -v nc="$nginx_cpu" \
    -v bc="$big_cpu" -v nbc="$nginx_big_cpu" -v big="$big_rate" -v busy="$busy_rate" \
    -v ap="$attack_p99" 'BEGIN {
    if (cpus >= 8) printf "two PostgreSQL servers / one: %.2fx (goal at least 1.6x)\n", two / one
    else printf "two PostgreSQL servers / one: %.2fx (no goal: fewer than 8 CPUs)\n", two / one
    if (nc > 0) printf "CPU per request / nginx, 1,000 games: %.2fx (goal at most 0.8x)\n", sc / nc
    if (nbc > 0) printf "CPU per request / nginx, 10,000 games: %.2fx (goal at most 0.8x)\n", bc / nbc
    printf "lists of 10,000 games during 500 adds/s / without: %.2fx (goal at least 0.8x)\n", busy / big
    printf "add p99 under the removal attack: %s ms (goal at most 50 ms)\n", ap
}'
