#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Voidrun needs.
# Does nothing when they are all present; uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libsdl2-dev libsdl2-ttf-dev libfontconfig-dev fonts-dejavu-core libimgui-dev libstb-dev
  libmicrohttpd-dev libsqlite3-dev libpq-dev
  postgresql postgresql-client nginx-light
  googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-dev clang-format
  faketime
  curl procps
  xvfb openbox xdotool x11-utils imagemagick libgl1-mesa-dri iproute2
  python3 nftables vde-switch vde-wirefilter
  gzip man-db dpkg-dev file desktop-file-utils systemd
  debhelper lintian devscripts appstream debootstrap
  libx11-dev
)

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
