#!/usr/bin/env bash
# Installs both Debian packages on a fresh minimal Debian 12 root and runs them there: makes the
# root with debootstrap from this machine's own apt source, installs dist/voidrun_*.deb and
# dist/voidrun-listserver_*.deb with apt (which must find every dependency), then runs
# `voidrun --version` and a headless `voidrun --host` for 3 s as an ordinary user, and checks
# that the list server answers the lobby's request and that the service was neither enabled nor
# started. Unmounts and removes everything it made, pass or fail. Needs root and the package
# mirror, and takes minutes: it is not part of scripts/test.sh. Builds the packages first when
# dist/ has none (scripts/package.sh).
set -euo pipefail
root_dir=$(cd "$(dirname "$0")/.." && pwd)
suite=bookworm

say() { echo "check-clean-install: $*"; }
fail() {
    say "FAILED: $*" >&2
    exit 1
}
[[ $(id -u) -eq 0 ]] || fail "needs root (debootstrap, chroot, mounts)"
for tool in debootstrap unshare curl; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done

shopt -s nullglob
debs=("$root_dir"/dist/voidrun_*.deb "$root_dir"/dist/voidrun-listserver_*.deb)
if ((${#debs[@]} != 2)); then
    say "no packages in dist/: building them (scripts/package.sh)"
    "$root_dir/scripts/package.sh" >/dev/null
    debs=("$root_dir"/dist/voidrun_*.deb "$root_dir"/dist/voidrun-listserver_*.deb)
fi
((${#debs[@]} == 2)) || fail "expected one voidrun and one voidrun-listserver package in dist/"
shopt -u nullglob

# The machine's own apt source: the URI of the first source of Debian's main suite, from the
# deb822 files or the one-line lists.
mirror=$(awk -v suite="$suite" '
    /^[[:space:]]*$/ { if (deb && uri && ok) { print uri; exit } deb = 0; uri = ""; ok = 0; next }
    tolower($1) == "types:" && / deb( |$)/ { deb = 1 }
    tolower($1) == "uris:" { uri = $2 }
    tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == suite) ok = 1 }
    END { if (deb && uri && ok) print uri }' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1)
if [[ -z $mirror ]]; then
    mirror=$(awk -v suite="$suite" '$1 == "deb" && $0 ~ " " suite " " { for (i = 2; i <= NF; i++)
        if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list 2>/dev/null | head -1)
fi
[[ -n $mirror ]] || fail "no apt source of Debian's $suite on this machine"

chroot_dir=$(mktemp -d /var/tmp/voidrun-clean-root.XXXXXX)
chmod 755 "$chroot_dir" # its / is every user's
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    # Every mount under the root, innermost first.
    local mounts
    mounts=$(findmnt -rn -o TARGET | grep -F "$chroot_dir/" | sort -r || true)
    for mount in $mounts; do umount -l "$mount" || true; done
    rm -rf --one-file-system "$chroot_dir" "$chroot_dir.debootstrap.log"
    if [[ -e $chroot_dir ]]; then say "could not remove $chroot_dir" >&2; else say "removed $chroot_dir"; fi
}
trap cleanup EXIT
in_root() { chroot "$chroot_dir" "$@"; }

say "debootstrap --variant=minbase $suite from $mirror into $chroot_dir"
start=$SECONDS
debootstrap --variant=minbase "$suite" "$chroot_dir" "$mirror" >"$chroot_dir.debootstrap.log" 2>&1 ||
    fail "debootstrap failed: $(tail -n 20 "$chroot_dir.debootstrap.log")"
rm -f "$chroot_dir.debootstrap.log"
say "minimal root made in $((SECONDS - start)) s"

# The same sources as this machine, so the root sees what a Debian 12 machine here would.
rm -f "$chroot_dir/etc/apt/sources.list"
for source in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -f $source ]] && cp "$source" "$chroot_dir$source"
done
cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf"
mount -t proc proc "$chroot_dir/proc"
mkdir -p "$chroot_dir/tmp/debs"
cp "${debs[@]}" "$chroot_dir/tmp/debs/"

say "apt-get install /tmp/debs/${debs[0]##*/} /tmp/debs/${debs[1]##*/} (in the root)"
in_root apt-get update -qq >/dev/null || fail "apt-get update in the root failed"
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -q --no-install-recommends \
    "/tmp/debs/${debs[0]##*/}" "/tmp/debs/${debs[1]##*/}" >"$chroot_dir/tmp/apt.log" 2>&1 ||
    fail "apt could not install the packages: $(tail -n 30 "$chroot_dir/tmp/apt.log")"
# What apt had to bring in besides the two packages: every dependency it resolved.
sed -n '/^The following NEW packages/,/^[^ ]/{/^ /p}' "$chroot_dir/tmp/apt.log" | fmt -w 100
grep -E '^Setting up voidrun' "$chroot_dir/tmp/apt.log" || true
say "$(grep -c '^Setting up' "$chroot_dir/tmp/apt.log") packages set up"
in_root dpkg-query -W -f='${Package} ${Version} ${Status}\n' voidrun voidrun-listserver

say "the service is neither enabled nor started"
wants=$(find "$chroot_dir/etc/systemd" -name 'voidrun-listserver.service' 2>/dev/null || true)
[[ -z $wants ]] || fail "installing enabled the service: $wants"
for pid in $(pgrep -x voidrun-listser || true); do # the name as the kernel keeps it
    [[ $(readlink "/proc/$pid/root") != "$chroot_dir" ]] || fail "installing started the list server"
done

# Everything that runs gets a network namespace of its own: its loopback is the test's alone.
say "voidrun --version, voidrun --host for 3 s, the list server, as the user nobody"
mkdir -m 1777 -p "$chroot_dir/tmp/home"
unshare --net bash -s "$chroot_dir" >"$chroot_dir/tmp/run.log" 2>&1 <<'SCRIPT' || status=$?
set -euo pipefail
root=$1
ip link set lo up
as_player() {
    chroot --userspec=nobody:nogroup "$root" env -i HOME=/tmp/home \
        PATH=/usr/local/bin:/usr/bin:/bin:/usr/games SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        VOIDRUN_STATUS=1 "$@"
}
echo "version: $(as_player voidrun --version)"

chroot "$root" /usr/sbin/voidrun-listserver --listen 127.0.0.1 --port 80 \
    --db /tmp/listserver.db --user nobody >"$root/tmp/server.log" 2>&1 &
server=$!
as_player timeout --preserve-status -s TERM 3 voidrun --host --player Ace >"$root/tmp/game.log" 2>&1 &
game=$!
for _ in $(seq 50); do grep -q 'listening on' "$root/tmp/server.log" && break; sleep 0.1; done
post() {
    curl -sS --max-time 10 -H 'Content-type: application/x-www-form-urlencoded' \
        --data-binary "$1" http://127.0.0.1/listserver.php
}
sleep 1
echo "listgames: $(post action=listgames)"
echo "addgame: $(post 'action=addgame&gamename=Clean+Root&gameip=127%2E0%2E0%2E1')"
echo "listgames: $(post action=listgames)"
wait $game && echo "host: exit 0" || echo "host: exit $?"
kill -TERM $server
wait $server && echo "list server: exit 0" || echo "list server: exit $?"
SCRIPT
cat "$chroot_dir/tmp/run.log"
echo "-- the game's output"
cat "$chroot_dir/tmp/game.log"
echo "-- the list server's log"
cat "$chroot_dir/tmp/server.log"
[[ ${status:-0} == 0 ]] || fail "the run ended with ${status}"
run=$(cat "$chroot_dir/tmp/run.log")
for line in "version: voidrun 1.2" "listgames: EMPTY" "addgame: SUCCESS" \
    "listgames: 127.0.0.1|Clean Root;" "host: exit 0" "list server: exit 0"; do
    grep -qxF "$line" <<<"$run" || fail "expected \"$line\""
done
grep -q '^status fps=' "$chroot_dir/tmp/game.log" || fail "the hosting game wrote no status line"
say "PASSED"
