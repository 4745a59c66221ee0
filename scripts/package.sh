#!/usr/bin/env bash
# Builds the two Debian packages, voidrun and voidrun-listserver, into dist/: a release build for
# the prefix /usr in build-package/, packed by CPack, with the library dependencies computed by
# dpkg-shlibdeps. Extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF -DVOIDRUN_BENCH=OFF "$@" >/dev/null
cmake --build build-package -j"$jobs"
rm -rf dist
(cd build-package && cpack -G DEB -B "$PWD/../dist")
rm -rf dist/_CPack_Packages
for deb in dist/*.deb; do
  echo "== $deb"
  dpkg-deb --field "$deb" Package Version Depends
done
