#!/usr/bin/env bash
# Builds the Debian packages voidrun and voidrun-listserver (and their -dbgsym packages) into
# dist/ with `dpkg-buildpackage -us -uc -b`, from a copy of the source tree in build-package/, so
# the tree itself stays clean. The packages' time stamps come from debian/changelog, so two builds
# of the same sources give the same bytes.
#
#   scripts/package.sh [--out DIR] [--work DIR] [--no-deps]
#     --out DIR    where the packages go (default dist/; emptied first)
#     --work DIR   where the copy is built (default build-package/; emptied first)
#     --no-deps    do not run scripts/install-deps.sh first
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/dist
work=$root/build-package
deps=yes
while (($#)); do
    case $1 in
    --out) out=$(realpath -m "$2"); shift 2 ;;
    --work) work=$(realpath -m "$2"); shift 2 ;;
    --no-deps) deps=no; shift ;;
    *) echo "package.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
[[ $deps == yes ]] && "$root/scripts/install-deps.sh"

version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
src=$work/voidrun-$version
rm -rf "$work"
mkdir -p "$src"
# The sources as they stand, edits included: what git knows and does not ignore, or, outside a
# clone, everything but the build folders.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' - |
        tar --null -T - -cf -) | tar -xf - -C "$src"
else
    tar -C "$root" --exclude='./build*' --exclude=./dist --exclude=./.git -cf - . | tar -xf - -C "$src"
fi

# Every file of the copy dated as the changelog's entry, so the packaged files that come straight
# from the sources (which dpkg-deb clamps to that date only when newer) carry no time of checkout.
epoch=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Timestamp)
find "$src" -exec touch -h -d "@$epoch" {} +

jobs=$(nproc 2>/dev/null || echo 2)
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=$jobs}
(cd "$src" && dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1 || {
    tail -n 60 "$work/build.log" >&2
    echo "package.sh: dpkg-buildpackage failed; the whole log is $work/build.log" >&2
    exit 1
}

rm -rf "$out"
mkdir -p "$out"
mv "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$out"/
for deb in "$out"/*.deb; do
    echo "== ${deb#"$root"/}"
    dpkg-deb --field "$deb" Package Version Depends
done
