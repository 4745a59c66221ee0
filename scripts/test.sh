#!/usr/bin/env bash
# Installs what is missing, checks the format, builds, and runs the whole test suite: every test
# in build/, then the Debian packages' test on its own (two package builds, lintian,
# hardening-check, AppStream, layout), the unit and end-to-end tests again in build-asan/, where
# the programs themselves are built with AddressSanitizer + UndefinedBehaviorSanitizer, and every
# fuzz target for a bounded time when clang is there (fuzz/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

if git rev-parse --git-dir >/dev/null 2>&1; then
  echo "== format"
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
fi

echo "== build"
scripts/build.sh
echo "== tests"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300 -LE package

echo "== Debian packages"
ctest --test-dir build --output-on-failure -L package -V

echo "== unit and end-to-end tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVOIDRUN_SANITIZE=ON -DVOIDRUN_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -L "unit|e2e" --timeout 300

if [ -x fuzz/run.sh ]; then
  echo "== fuzzing"
  fuzz/run.sh
fi
echo "== all tests passed"
