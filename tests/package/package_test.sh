#!/usr/bin/env bash
# The Debian packages end to end: `package_test.sh SOURCE_DIR WORK_DIR`. Builds the packages twice,
# at once, from copies of the source tree in two different folders, and checks that the builds
# give byte-identical packages; that lintian finds no error and no warning; that both programs are
# hardened; that the AppStream file validates; and that the packages lay out Debian's layout,
# depend on what the programs need, keep the debug symbols and leave the service alone.
set -euo pipefail

source_dir=$1
work=$2
images=(shield.bmp ship.bmp ship3.bmp bullet2.bmp bullet.bmp)
icon_sizes=(32 64 128 256)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
note() { echo "-- $*"; }

for tool in dpkg-buildpackage dh lintian hardening-check appstreamcli; do
    if ! command -v "$tool" >/dev/null; then
        note "$tool is not installed (scripts/install-deps.sh installs it); skipped"
        exit 77
    fi
done

rm -rf "$work"
mkdir -p "$work"
# Two folders whose paths differ in length too, so a path kept in a file would show.
builds=("$work/first" "$work/second-build-folder")
cores=$(nproc 2>/dev/null || echo 2)
pids=()
# Each build runs in a session of its own; one still running when this check ends is ended with
# everything it started, pass or fail.
trap 'for pid in "${pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done' EXIT
for build in "${builds[@]}"; do
    DEB_BUILD_OPTIONS="parallel=$(((cores + 1) / 2))" setsid "$source_dir/scripts/package.sh" \
        --no-deps --work "$build/work" --out "$build/dist" >"$build.log" 2>&1 &
    pids+=($!)
done
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || fail "the package build in ${builds[$i]} failed: $(tail -n 40 "${builds[$i]}.log")"
done
pids=()
dist=${builds[0]}/dist
# The packages are all that is looked at from here on.
rm -rf "${builds[0]}/work" "${builds[1]}/work"

note "reproducibility: the two builds"
debs=$(cd "$dist" && ls -- *.deb)
[[ $debs == "$(cd "${builds[1]}/dist" && ls -- *.deb)" ]] || fail "the builds made different packages"
for deb in $debs; do
    if ! cmp -s "$dist/$deb" "${builds[1]}/dist/$deb"; then
        diff <(dpkg-deb -c "$dist/$deb") <(dpkg-deb -c "${builds[1]}/dist/$deb") >&2 || true
        fail "$deb differs between the two builds"
    fi
    echo "$(sha256sum "$dist/$deb" | cut -c1-16)  $deb"
done
for name in voidrun voidrun-listserver voidrun-dbgsym voidrun-listserver-dbgsym; do
    grep -qx "${name}_[^_]*_[^_]*\.deb" <<<"$debs" || fail "no package $name: $debs"
done
game_deb=$(ls "$dist"/voidrun_*.deb)
server_deb=$(ls "$dist"/voidrun-listserver_*.deb)

note "lintian"
# Informational and pedantic tags are shown too; only errors and warnings fail.
status=0
lintian --display-info --pedantic --fail-on error,warning "$game_deb" "$server_deb" >"$work/lintian.log" 2>&1 ||
    status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[[ $status == 0 ]] || fail "lintian failed with $status"
! grep -qE '^[EW]: ' "$work/lintian.log" || fail "lintian found errors or warnings"

root=$work/root
mkdir -p "$root"
dpkg-deb -x "$game_deb" "$root"
dpkg-deb -x "$server_deb" "$root"

note "hardening-check"
# Debian 12's C start files carry no IBT/SHSTK property, so no program linked there is marked
# for control-flow protection, whatever its own code was built with.
hardening-check --nocfprotection "$root/usr/games/voidrun" "$root/usr/sbin/voidrun-listserver" ||
    fail "hardening-check"

note "appstreamcli validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/voidrun.metainfo.xml" ||
    fail "the AppStream file does not validate"
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' \
    "$root/usr/share/metainfo/voidrun.metainfo.xml")
[[ -f $root/usr/share/applications/$launchable ]] || fail "no desktop entry $launchable to launch"

note "the installed layout"
contents() { dpkg-deb -c "$1" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }'; }
game=$(contents "$game_deb")
expect=(./usr/games/voidrun ./usr/share/applications/voidrun.desktop
    ./usr/share/metainfo/voidrun.metainfo.xml ./usr/share/man/man6/voidrun.6.gz
    ./usr/share/doc/voidrun/copyright ./usr/share/doc/voidrun/changelog.gz)
for image in "${images[@]}"; do expect+=("./usr/share/games/voidrun/$image"); done
for size in "${icon_sizes[@]}"; do expect+=("./usr/share/icons/hicolor/${size}x${size}/apps/voidrun.png"); done
for path in "${expect[@]}"; do
    grep -qxF -- "$path" <<<"$game" || fail "$game_deb lacks $path:
$game"
done
stray=$(grep -vE '/$' <<<"$game" | grep -vxF -f <(printf '%s\n' "${expect[@]}") || true)
[[ -z $stray ]] || fail "$game_deb holds more than the game: $stray"
server=$(contents "$server_deb")
expect=(./usr/sbin/voidrun-listserver ./lib/systemd/system/voidrun-listserver.service
    ./usr/share/man/man8/voidrun-listserver.8.gz ./usr/share/doc/voidrun-listserver/copyright
    ./usr/share/doc/voidrun-listserver/changelog.gz)
for path in "${expect[@]}"; do
    grep -qxF -- "$path" <<<"$server" || fail "$server_deb lacks $path:
$server"
done
stray=$(grep -vE '/$' <<<"$server" | grep -vxF -f <(printf '%s\n' "${expect[@]}") || true)
[[ -z $stray ]] || fail "$server_deb holds more than the list server: $stray"
grep -qx 'ExecStart=/usr/sbin/voidrun-listserver .*' "$root/lib/systemd/system/voidrun-listserver.service" ||
    fail "the unit does not start /usr/sbin/voidrun-listserver"
grep -q '^License: Expat' "$root/usr/share/doc/voidrun/copyright" || fail "the copyright file names no licence"

# The programs run from the unpacked tree.
[[ $("$root/usr/games/voidrun" --version) == "voidrun 1.2" ]] || fail "the packaged game does not run"
"$root/usr/sbin/voidrun-listserver" --version >/dev/null || fail "the packaged list server does not run"

note "dependencies, debug symbols and maintainer scripts"
depends=$(dpkg-deb -f "$game_deb" Depends)
for dep in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libfontconfig1 fonts-dejavu-core libgl1 libc6; do
    grep -q "$dep" <<<"$depends" || fail "$game_deb does not depend on $dep: $depends"
done
depends=$(dpkg-deb -f "$server_deb" Depends)
grep -q libmicrohttpd <<<"$depends" || fail "$server_deb does not depend on libmicrohttpd: $depends"
# Each program is stripped; its symbols are in its -dbgsym package, under its build id.
for pair in "games/voidrun:voidrun-dbgsym" "sbin/voidrun-listserver:voidrun-listserver-dbgsym"; do
    program=$root/usr/${pair%%:*}
    file -b "$program" | grep -q ', stripped' || fail "$program is not stripped"
    id=$(readelf -n "$program" | sed -n 's/.*Build ID: *//p')
    dbgsym=$(ls "$dist/${pair#*:}"_*.deb)
    contents "$dbgsym" | grep -qxF "./usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ||
        fail "$dbgsym holds no symbols for build id $id"
done
# Installing neither enables nor starts the service: the unit's links are only made again for an
# administrator who had enabled it, and an upgrade restarts it only when it runs. What the
# package's own scripts add to debhelper's calls no systemctl itself.
dpkg-deb -e "$server_deb" "$work/control"
all=$(for f in preinst postinst prerm postrm; do [[ ! -f $work/control/$f ]] || cat "$work/control/$f"; done)
scripts=$(grep -v '^[[:space:]]*#' <<<"$all")
own=$(sed '/^# Automatically added by/,/^# End automatically added section/d' <<<"$all")
! grep -q 'systemctl' <<<"$own" || fail "a maintainer script calls systemctl: $own"
grep -q "deb-systemd-helper debian-installed 'voidrun-listserver.service'" <<<"$scripts" ||
    fail "the postinst may enable the service on install: $scripts"
! grep -qE 'deb-systemd-invoke +(--[a-z]+ +)*(start|restart) ' <<<"$scripts" ||
    fail "the package starts the service"
grep -q "deb-systemd-invoke try-restart 'voidrun-listserver.service'" <<<"$scripts" ||
    fail "an upgrade does not restart a running service"
grep -q "deb-systemd-invoke stop 'voidrun-listserver.service'" "$work/control/prerm" ||
    fail "removing the package does not stop the service"
echo "PASS: packages"
