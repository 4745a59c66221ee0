#!/usr/bin/env bash
# Installs the Debian packages that Voidrun needs. With --play only what building the two
# programs and playing takes (scripts/run.sh); without it, also everything the tests, the
# sanitizer and fuzz builds, the static checks and the package builds use (scripts/test.sh).
# Does nothing when they are all present; uses sudo when not run as root.
set -euo pipefail

# Building the game and the list server, running them, and the local list server of run.sh.
play_packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-ttf-dev libfontconfig-dev fonts-dejavu-core libimgui-dev libstb-dev
  libx11-dev libgl1-mesa-dri
  libmicrohttpd-dev libsqlite3-dev libpq-dev
  imagemagick gzip
)

# The tests, benchmarks and checks. clang-format and clang-tidy are pinned to version 14, the one
# the tree is formatted and checked with (Debian 12's); clang (clang++) builds the fuzz targets.
test_packages=(
  git
  postgresql postgresql-client nginx-light
  googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-dev clang-format-14 clang-tidy-14
  faketime
  curl procps util-linux
  xvfb openbox xdotool x11-utils iproute2
  python3 nftables vde-switch vde-wirefilter
  man-db dpkg-dev file desktop-file-utils systemd
  debhelper lintian devscripts appstream debootstrap
)

case "${1:-}" in
  --play) packages=("${play_packages[@]}") ;;
  "") packages=("${play_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [--play]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
    echo "install-deps: these packages are missing and I am not root: ${missing[*]}" >&2
    exit 1
  fi
fi
echo "install-deps: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
