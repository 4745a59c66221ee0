#!/usr/bin/env bash
# End-to-end checks of the installed program: `install_test.sh CHECK BUILD_DIR WORK_DIR`.
# "tree" installs the build into WORK_DIR (under two prefixes) and checks the layout; the other
# checks run the installed programs from another folder or inspect the installed files.
set -euo pipefail

check=$1
build=$2
work=$3
root=$work/root      # DESTDIR of the main install, prefix /usr
usr=$root/usr
images=(shield.bmp ship.bmp ship3.bmp bullet2.bmp bullet.bmp)
icon_sizes=(32 64 128 256)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
note() { echo "-- $*"; }

# Processes this check started, ended by pid when it ends, pass or fail.
pids=()
scratch=$(mktemp -d)
cleanup() {
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

# Polls `command` every 0.1 s until it succeeds; fails after `seconds`.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < deadline)) || fail "gave up after ${seconds} s waiting for $what"
        sleep 0.1
    done
}

# Waits until the log of the started process `pid` has a line matching `pattern`; fails with the
# log when the process ends first or after `seconds`.
wait_for_line() {
    local pid=$1 log=$2 pattern=$3 seconds=$4
    local deadline=$((SECONDS + seconds))
    until grep -q -- "$pattern" "$log"; do
        kill -0 "$pid" 2>/dev/null || fail "it ended before writing \"$pattern\":
$(cat "$log")"
        ((SECONDS < deadline)) || fail "no \"$pattern\" after ${seconds} s:
$(cat "$log")"
        sleep 0.1
    done
}

# Waits for a started process to end; its exit code in $exit_code. Fails after `seconds`.
wait_exit() {
    local pid=$1 seconds=$2
    wait_for "$seconds" "process $pid to end" bash -c "! kill -0 $pid 2>/dev/null"
    exit_code=0
    wait "$pid" || exit_code=$?
}

# The installed tree, one line per entry: path, type, mode, size, link target, content hash.
manifest() {
    (cd "$1" && find . -printf '%p %y %m %s %l\n' | sort &&
        find . -type f -print0 | sort -z | xargs -0 sha256sum)
}

# Everything item by item, under the prefix folder `p`.
check_layout() {
    local p=$1
    [[ -x $p/games/voidrun && ! -L $p/games/voidrun ]] || fail "$p/games/voidrun is not the program"
    for image in "${images[@]}"; do
        [[ -f $p/share/games/voidrun/$image ]] || fail "$p/share/games/voidrun/$image is missing"
        [[ ! -e $p/games/$image ]] || fail "$p/games/$image lies beside the program"
    done
    [[ ! -e $p/bin/voidrun ]] || fail "$p/bin/voidrun is installed; the game belongs in games/"
    [[ -f $p/share/applications/voidrun.desktop ]] || fail "no desktop entry under $p"
    [[ -f $p/share/metainfo/voidrun.metainfo.xml ]] || fail "no AppStream file under $p"
    for size in "${icon_sizes[@]}"; do
        local png=$p/share/icons/hicolor/${size}x${size}/apps/voidrun.png
        [[ -f $png ]] || fail "$png is missing"
        file "$png" | grep -q "PNG image data, $size x $size," || fail "$png: $(file -b "$png")"
    done
    [[ -f $p/share/man/man6/voidrun.6.gz ]] || fail "no voidrun.6 under $p"
    if [[ $listserver == yes ]]; then
        [[ -x $p/sbin/voidrun-listserver ]] || fail "no $p/sbin/voidrun-listserver"
        [[ -f $p/share/man/man8/voidrun-listserver.8.gz ]] || fail "no voidrun-listserver.8 under $p"
        local unit=$p/lib/systemd/system/voidrun-listserver.service
        [[ -f $unit ]] || fail "no $unit"
        grep -qx "ExecStart=$2/sbin/voidrun-listserver .*" "$unit" ||
            fail "the unit does not start $2/sbin/voidrun-listserver: $(grep ExecStart "$unit")"
    fi
}

# The path of an installed program under the prefix folder `p`.
program() {
    case $2 in
    voidrun) echo "$1/games/voidrun" ;;
    voidrun-listserver) echo "$1/sbin/voidrun-listserver" ;;
    esac
}

# Programs run as another user must be within its reach, and the build tree may lie in a folder
# that only its owner can enter (mode 0700, as `mktemp -d` makes and many homes are): copies the
# folder `from` into the scratch folder as `name` and checks that "nobody" can run what it holds.
# Exits with 77 (skipped), saying why, when even the scratch folder is out of its reach.
share_with_nobody() {
    local from=$1 name=$2 probe=$3
    chmod 755 "$scratch"
    cp -a "$from" "$scratch/$name"
    if ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$scratch/$name/$probe"; then
        note "the user nobody cannot reach $scratch (set TMPDIR to a folder it can enter); skipped"
        exit 77
    fi
}

listserver=no
[[ -x $build/bin/voidrun-listserver ]] && listserver=yes

case $check in
tree)
    rm -rf "$work"
    mkdir -p "$work"
    note "cmake --install with DESTDIR=$root --prefix /usr"
    DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" ||
        fail "install failed: $(cat "$work/install.log")"
    check_layout "$usr" /usr
    note "cmake --install --prefix $work/prefix"
    cmake --install "$build" --prefix "$work/prefix" >/dev/null
    check_layout "$work/prefix" "$work/prefix"
    # Nothing is installed outside the documented layout.
    stray=$(cd "$usr" && find . -type f -o -type l |
        grep -vE '^\./(games|sbin|lib/systemd/system|share/(applications|games/voidrun|icons/hicolor|man|metainfo))/' ||
        true)
    [[ -z $stray ]] || fail "unexpected files installed: $stray"
    manifest "$root" >"$work/manifest"
    ;;

version)
    cd "$scratch"
    out=$(PATH=$usr/games:/usr/bin:/bin voidrun --version) || fail "voidrun --version failed"
    [[ $out == "voidrun 1.2" ]] || fail "voidrun --version said \"$out\""
    if [[ $listserver == yes ]]; then
        out=$("$usr/sbin/voidrun-listserver" --version) || fail "voidrun-listserver --version failed"
        [[ $out == "voidrun-listserver "* ]] || fail "voidrun-listserver --version said \"$out\""
    fi
    ;;

accelerated-host)
    # A real X display: Xvfb picks a free display number and writes it to fd 5. -noreset: a
    # server that resets as its last client leaves can drop or hang the next one to connect.
    Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp -noreset 5>"$scratch/display" \
        2>"$scratch/xvfb.log" &
    pids+=($!)
    wait_for 30 "Xvfb" grep -q '[0-9]' "$scratch/display"
    display=:$(tr -dc 0-9 <"$scratch/display")
    cd "$scratch"
    # The test suite runs everything else under the dummy video driver; this needs the display.
    # In a sanitizer build, leak checking is off here: what it reports at exit lies in the
    # system's OpenGL driver and D-Bus library, not in the game.
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 env -u SDL_VIDEODRIVER DISPLAY="$display" SDL_AUDIODRIVER=dummy VOIDRUN_STATUS=1 XDG_CONFIG_HOME="$scratch/config" \
        "$usr/games/voidrun" --host --player Ace >"$scratch/game.log" 2>&1 &
    game=$!
    pids+=("$game")
    # The first status line comes with the first pass: by then the engine has started.
    wait_for_line "$game" "$scratch/game.log" '^status fps=' 30
    kill -TERM "$game"
    wait_exit "$game" 10
    [[ $exit_code == 0 ]] || fail "the game ended with $exit_code on SIGTERM: $(cat "$scratch/game.log")"
    # The accelerated engine starts only when it has loaded its five images: none lie beside the
    # installed program, so they came from its data folder, share/games/voidrun.
    grep "^voidrun: drawing" "$scratch/game.log" || true
    grep -q '^voidrun: drawing with the accelerated engine (' "$scratch/game.log" ||
        fail "the game did not draw with the accelerated engine:
$(cat "$scratch/game.log")"
    ;;

listserver)
    [[ $listserver == yes ]] || { note "the list server is not built"; exit 0; }
    cd "$scratch"
    "$usr/sbin/voidrun-listserver" --listen 127.0.0.1 --port 0 --db "$scratch/games.db" \
        --grace 0 >"$scratch/server.log" 2>&1 &
    server=$!
    pids+=("$server")
    wait_for_line "$server" "$scratch/server.log" 'listening on 127.0.0.1:' 10
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$scratch/server.log" | head -1)
    post() {
        curl -sS --max-time 10 -H 'Content-type: application/x-www-form-urlencoded' \
            --data-binary "$1" "http://127.0.0.1:$port/listserver.php"
    }
    # The installed game, hosting headless, is the live host that answers the server's pings.
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VOIDRUN_STATUS=1 XDG_CONFIG_HOME=$scratch/config \
        "$usr/games/voidrun" --host --player Ace --classic >"$scratch/game.log" 2>&1 &
    game=$!
    pids+=("$game")
    wait_for_line "$game" "$scratch/game.log" '^status fps=' 30

    [[ $(post 'action=listgames') == EMPTY ]] || fail "a new server lists games"
    reply=$(post 'action=addgame&gamename=Ace+Game&gameip=127%2E0%2E0%2E1')
    [[ $reply == SUCCESS ]] || fail "addgame answered \"$reply\""
    [[ $(post 'action=listgames') == "127.0.0.1|Ace Game;" ]] || fail "listgames: $(post 'action=listgames')"
    # Asked to remove it, the server pings the host; the game answers, so it stays listed.
    reply=$(post "action=removegames&gamelist=Ace+Game")
    [[ $reply == SUCCESS ]] || fail "removegames answered \"$reply\""
    [[ $(post 'action=listgames') == "127.0.0.1|Ace Game;" ]] ||
        fail "a game whose host answers was removed: $(post 'action=listgames')"

    kill -TERM "$server"
    wait_exit "$server" 10
    [[ $exit_code == 0 ]] || fail "the list server ended with $exit_code on SIGTERM: $(cat "$scratch/server.log")"
    ;;

desktop-entry)
    entry=$usr/share/applications/voidrun.desktop
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
    grep -qx 'Categories=Game;ActionGame;' "$entry" || fail "$entry: $(grep Categories "$entry")"
    # The menu's command, as a desktop would run it with the installed games/ on its PATH.
    exec_line=$(sed -n 's/^Exec=//p' "$entry")
    [[ $(PATH=$usr/games:/usr/bin:/bin command -v "${exec_line%% *}") == "$usr/games/voidrun" ]] ||
        fail "Exec=$exec_line is not the installed program"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [[ -f $usr/share/icons/hicolor/256x256/apps/$icon.png ]] || fail "no icon named $icon"
    ;;

manpages)
    # Each page renders without warnings and names every option that the program's --help names.
    for pair in "voidrun:man6/voidrun.6.gz" "voidrun-listserver:man8/voidrun-listserver.8.gz"; do
        program=${pair%%:*}
        page=$usr/share/man/${pair#*:}
        [[ $program == voidrun-listserver && $listserver != yes ]] && continue
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
        [[ -z $warnings ]] || fail "$page: $warnings"
        text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null)
        for option in $("$(program "$usr" "$program")" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
            grep -qF -- "$option" <<<"$text" || fail "$page does not describe $option"
        done
        options=$(sed -n '/^OPTIONS/,/^[A-Z]/p' <<<"$text")
        for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$options" | sort -u); do
            "$(program "$usr" "$program")" --help | grep -qF -- "$option" ||
                fail "$page describes $option, which $program does not know"
        done
    done
    ;;

unit)
    [[ $listserver == yes ]] || { note "the list server is not built"; exit 0; }
    # systemd-analyze checks that the program named by ExecStart is there, so it verifies the
    # unit of the install under the scratch prefix, which names the program by its real path.
    unit=$work/prefix/lib/systemd/system/voidrun-listserver.service
    out=$(MANPATH=$work/prefix/share/man systemd-analyze verify "$unit" 2>&1) ||
        fail "systemd-analyze: $out"
    [[ -z $out ]] || fail "systemd-analyze: $out"
    for line in DynamicUser=yes StateDirectory=voidrun-listserver \
        AmbientCapabilities=CAP_NET_BIND_SERVICE CapabilityBoundingSet=CAP_NET_BIND_SERVICE \
        NoNewPrivileges=yes ProtectSystem=strict PrivateTmp=yes Restart=on-failure \
        KillSignal=SIGTERM; do
        grep -qx "$line" "$unit" || fail "the unit lacks $line"
    done
    ;;

service-privileges)
    # The unit's command line, run the way the unit runs it: an unprivileged user and group that
    # own nothing else, the unit's ambient capability and bounding set, no new privileges and a
    # private state folder. It binds port 80, answers a lobby there and stops on SIGTERM.
    [[ $listserver == yes ]] || { note "the list server is not built"; exit 0; }
    if [[ $(id -u) -ne 0 ]] || ! unshare --net true 2>/dev/null; then
        note "needs root and network namespaces to take on another user; skipped"
        exit 77
    fi
    unit=$work/prefix/lib/systemd/system/voidrun-listserver.service
    value() { sed -n "s/^$1=//p" "$unit"; }
    read -ra command <<<"$(value ExecStart)"
    caps=$(value AmbientCapabilities | tr '[:upper:]' '[:lower:]' | sed 's/cap_//g; s/ /,+/g')
    bounding=$(value CapabilityBoundingSet | tr '[:upper:]' '[:lower:]' | sed 's/cap_//g; s/ /,+/g')
    [[ $caps == net_bind_service && $bounding == net_bind_service ]] ||
        fail "the unit grants more than binding low ports: $caps / $bounding"
    [[ $(value NoNewPrivileges) == yes ]] || fail "the unit allows new privileges"
    [[ ${command[0]} == "$work/prefix/"* ]] || fail "the unit runs ${command[0]}, not the install's"
    share_with_nobody "$work/prefix" prefix sbin/voidrun-listserver
    command[0]=$scratch/prefix/${command[0]#"$work/prefix/"}
    mkdir -m 700 "$scratch/state"
    chown nobody:nogroup "$scratch/state"
    # Its own network namespace: port 80 of this machine may be someone else's.
    CAPS=$caps BOUNDING=$bounding unshare --net bash -c '
        ip link set lo up
        scratch=$1
        shift
        cd "$scratch"
        # Without the capability the same user cannot bind port 80: it is what lets the service.
        setpriv --reuid=nobody --regid=nogroup --clear-groups --no-new-privs --inh-caps=-all \
            --ambient-caps=-all --bounding-set=-all "$@" --db "$scratch/state/listserver.db" \
            >"$scratch/refused.log" 2>&1 </dev/null
        echo "without=$? $(grep -c "cannot listen on 0.0.0.0:80" "$scratch/refused.log")"
        setpriv --reuid=nobody --regid=nogroup --clear-groups --no-new-privs \
            --inh-caps=-all,+"$CAPS" --ambient-caps=-all,+"$CAPS" --bounding-set=-all,+"$BOUNDING" \
            bash -c "umask 077; exec \"\$@\"" - "$@" --db "$scratch/state/listserver.db" \
            >"$scratch/server.log" 2>&1 &
        server=$!
        for _ in $(seq 100); do
            grep -q "listening on 0.0.0.0:80," "$scratch/server.log" && break
            kill -0 $server 2>/dev/null || break
            sleep 0.1
        done
        post() {
            curl -sS --max-time 10 -H "Content-type: application/x-www-form-urlencoded" \
                --data-binary "$1" http://127.0.0.1/listserver.php
        }
        echo "listgames=$(post action=listgames)"
        echo "addgame=$(post "action=addgame&gamename=Portside&gameip=127%2E0%2E0%2E1")"
        grep -E "^(Uid|CapEff|CapPrm|CapBnd|CapAmb|NoNewPrivs):" /proc/$server/status | tr -d "\t"
        kill -TERM $server
        wait $server
        echo "exit=$?"
    ' - "$scratch" "${command[@]}" >"$scratch/report" 2>&1 </dev/null
    report=$(cat "$scratch/report")
    echo "$report"
    for line in "without=1 1" listgames=EMPTY addgame=SUCCESS "Uid:65534655346553465534" NoNewPrivs:1 exit=0; do
        grep -qx "$line" <<<"$report" || fail "expected $line:
$report
$(cat "$scratch/server.log")"
    done
    # Started with the right to bind low ports and nothing else, it has given that up too once
    # its port was open.
    for set in CapEff CapPrm CapAmb; do
        [[ $(sed -n "s/^$set://p" <<<"$report") == 0000000000000000 ]] ||
            fail "$set is $(sed -n "s/^$set://p" <<<"$report") while serving"
    done
    bounding=$(sed -n "s/^CapBnd://p" <<<"$report")
    (((0x$bounding & ~0x400) == 0)) || fail "the bounding set is $bounding"
    [[ $(stat -c %u "$scratch/state/listserver.db") == 65534 ]] || fail "the game file is not the service's"
    ;;

player-lobby)
    # The menu's command run by a player: not root, so the installed program's folder is not
    # writable and the lobby keeps its settings in the player's configuration folder.
    if [[ $(id -u) -ne 0 ]] || ! unshare --net true 2>/dev/null; then
        note "needs root and network namespaces to take on another user; skipped"
        exit 77
    fi
    if ! "$usr/games/voidrun" --help | grep -q 'open the lobby'; then
        note "this program has no lobby; skipped"
        exit 77
    fi
    exec_line=$(sed -n 's/^Exec=//p' "$usr/share/applications/voidrun.desktop")
    share_with_nobody "$root" root usr/games/voidrun
    root=$scratch/root
    mkdir -m 700 "$scratch/home"
    chown nobody:nogroup "$scratch/home"
    manifest "$root" >"$scratch/before"
    # Its own network namespace, where no list server answers: the lobby's first refresh then
    # reports "Could not connect.", which shows that it has loaded.
    PATH=$root/usr/games:$PATH unshare --net setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -u XDG_CONFIG_HOME HOME="$scratch/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        bash -c 'cd "$HOME" && exec $0' "$exec_line" >"$scratch/lobby.log" 2>&1 &
    lobby=$!
    pids+=("$lobby")
    wait_for_line "$lobby" "$scratch/lobby.log" 'Could not connect\.' 30
    kill -TERM "$lobby"
    wait_exit "$lobby" 10
    [[ $exit_code == 0 ]] || fail "the lobby ended with $exit_code on SIGTERM: $(cat "$scratch/lobby.log")"
    settings=$scratch/home/.config/voidrun/settings.ini
    [[ -f $settings && $(stat -c %U "$settings") == nobody ]] ||
        fail "no settings in the player's folder: $(find "$scratch/home" 2>&1)"
    grep -q '^\[User\]' "$settings" || fail "$settings: $(cat "$settings")"
    manifest "$root" >"$scratch/after"
    diff -u "$scratch/before" "$scratch/after" >&2 || fail "the lobby wrote into the installed tree"
    ;;

installed-settings)
    # An install under a prefix of one's own: the program's folder can be written, and still the
    # lobby keeps its settings in the user's configuration folder, never among the installed files.
    if [[ $(id -u) -eq 0 ]] && unshare --net true 2>/dev/null; then
        isolate=(unshare --net)
    elif unshare --user --map-root-user --net true 2>/dev/null; then
        isolate=(unshare --user --map-root-user --net)
    else
        note "needs a network namespace of its own, where no list server answers; skipped"
        exit 77
    fi
    prefix=$work/prefix
    [[ -w $prefix/games ]] || fail "$prefix/games cannot be written; this check needs it writable"
    mkdir -p "$scratch/home"
    "${isolate[@]}" env -u XDG_CONFIG_HOME HOME="$scratch/home" SDL_VIDEODRIVER=dummy \
        SDL_AUDIODRIVER=dummy "$prefix/games/voidrun" >"$scratch/lobby.log" 2>&1 &
    lobby=$!
    pids+=("$lobby")
    wait_for_line "$lobby" "$scratch/lobby.log" 'Could not connect\.' 30
    kill -TERM "$lobby"
    wait_exit "$lobby" 10
    [[ $exit_code == 0 ]] || fail "the lobby ended with $exit_code on SIGTERM: $(cat "$scratch/lobby.log")"
    [[ -f $scratch/home/.config/voidrun/settings.ini ]] ||
        fail "no settings in the user's folder: $(find "$scratch/home" 2>&1)"
    stray=$(find "$prefix" -name 'settings.ini' -o -name '.settings-probe-*')
    [[ -z $stray ]] || fail "the lobby wrote into the install: $stray"
    ;;

unchanged)
    # Running the installed programs wrote nothing into the installed tree.
    [[ -f $work/manifest ]] || fail "no manifest of the installed tree"
    manifest "$root" >"$scratch/now"
    diff -u "$work/manifest" "$scratch/now" >&2 || fail "the installed tree changed"
    ;;

*)
    fail "unknown check $check"
    ;;
esac
echo "PASS: $check"
