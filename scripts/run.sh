#!/usr/bin/env bash
# Installs what is missing for playing (scripts/install-deps.sh --play), builds the game and the
# list server (not the tests and benchmarks), and starts Voidrun. Arguments go to the program.
# Unless they only ask for --help or --version, a local list server is started first when none
# answers (scripts/listserver-local.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --play
jobs=$(nproc 2>/dev/null || echo 2)
# A first configure leaves the tests and benchmarks out, whose packages playing does not need; a
# tree that scripts/build.sh or scripts/test.sh configured keeps them.
options=()
if [[ ! -f build/CMakeCache.txt ]]; then options=(-DBUILD_TESTING=OFF -DVOIDRUN_BENCH=OFF); fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
programs=(voidrun)
if grep -q '^VOIDRUN_LISTSERVER:BOOL=ON' build/CMakeCache.txt; then programs+=(voidrun-listserver); fi
cmake --build build -j"$jobs" --target "${programs[@]}"

answers_only=no
for arg in "$@"; do
    case $arg in -h | --help | --version) answers_only=yes ;; esac
done
if [[ $answers_only == no && -x scripts/listserver-local.sh ]]; then
    scripts/listserver-local.sh || true
fi
exec build/bin/voidrun "$@"
