#!/usr/bin/env bash
# Configures and builds Voidrun with its tests and benchmarks into build/ (programs in build/bin).
# Extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DVOIDRUN_BENCH=ON "$@" >/dev/null
cmake --build build -j"$jobs"
