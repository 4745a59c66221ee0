#!/usr/bin/env bash
# Installs what is missing, checks the format, builds, and runs the whole test suite, with
# clang-tidy and the sanitizer builds beside it: every test in build/, then the Debian packages'
# test on its own (two
# package builds, lintian, hardening-check, AppStream, layout), the unit and end-to-end tests
# again in build-asan/, where the programs themselves are built with AddressSanitizer +
# UndefinedBehaviorSanitizer, the list server's and the name lookups' tests in build-tsan/ under
# ThreadSanitizer, and every fuzz target for a bounded time (fuzz/run.sh).
#
#   --quick   only the format, the build and the unit tests: the edit loop's check
#
# With CI=true compiler warnings are errors and a skipped test fails the run. As root the tests run
# in a network namespace of their own (only a loopback), so they share no port with anything else
# on the machine and no datagram of theirs can leave it.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=no
case "${1:-}" in
  --quick) quick=yes ;;
  "") ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac
ci=no
[[ "${CI:-}" == true ]] && ci=yes
werror=OFF
[[ $ci == yes ]] && werror=ON

scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

isolated=()
if [[ $(id -u) -eq 0 ]] && command -v unshare >/dev/null; then
  isolated=(unshare --net --mount --propagation private sh -c
    'ip link set lo up && mkdir -p /run/netns && mount -t tmpfs netns /run/netns && exec "$@"' sh)
elif [[ $ci == yes ]]; then
  echo "test.sh: CI runs the tests as root (some need network namespaces)" >&2
  exit 1
fi

# Each stage's heading, and at its end the wall time and the CPU time of everything it ran, so a
# slow run shows where its time went.
stage_name=
stage_start=$SECONDS
stage_cpu=0
# Sets cpu_seconds to the user and system time of every child this shell has waited for. `times`
# runs in this shell itself: in a subshell it would see none of them.
times_out=$(mktemp)
trap 'rm -f "$times_out"' EXIT
read_cpu() {
  times >"$times_out"
  cpu_seconds=$(children_cpu_in "$times_out")
}
# The children's user and system time in the output of `times` in FILE: its second line holds
# them, as 1m2.345s 0m0.678s.
children_cpu_in() {
  sed -n 2p "$1" | awk '{ total = 0
    for (i = 1; i <= 2; i++) { split($i, t, "m"); total += t[1] * 60 + t[2] }
    printf "%d", total }'
}
end_stage() {
  [[ -n $stage_name ]] || return 0
  local wall cpu
  wall=$((SECONDS - stage_start))
  read_cpu
  cpu=$((cpu_seconds - stage_cpu))
  printf -- '-- %s: %dm%02ds, %dm%02ds of CPU\n' "$stage_name" $((wall / 60)) $((wall % 60)) \
    $((cpu / 60)) $((cpu % 60))
  stage_name=
}
stage() {
  end_stage
  stage_name=$1
  stage_start=$SECONDS
  read_cpu
  stage_cpu=$cpu_seconds
  echo "== $1"
}

# Runs ctest with the given arguments (isolated as above) and fails when a test failed or, in CI,
# when one was skipped: a skip there would let a run pass with holes.
run_ctest() {
  local log status=0
  log=$(mktemp)
  "${isolated[@]}" ctest --output-on-failure "$@" 2>&1 | tee "$log" || status=$?
  if [[ $ci == yes ]] && grep -Eq '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log"; then
    echo "test.sh: tests were skipped, which CI does not allow:" >&2
    grep -E '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log" >&2
    status=1
  fi
  rm -f "$log"
  return "$status"
}

if git rev-parse --git-dir >/dev/null 2>&1; then
  stage "format"
  git ls-files '*.cpp' '*.h' | xargs clang-format-14 --dry-run -Werror
fi

stage "build"
scripts/build.sh -DVOIDRUN_WERROR="$werror"

if [[ $quick == yes ]]; then
  stage "unit tests"
  run_ctest --test-dir build -j"$jobs" --timeout 300 -L unit
  end_stage
  echo "== unit tests passed"
  exit 0
fi

# Work that only needs the CPU runs beside the tests, which mostly wait on windows, processes and
# the network: clang-tidy and the two sanitizer builds, one after another and only on processor
# time that the tests leave unused. Each step's output is kept for the stage that needs it.
side_logs=$(mktemp -d)
side_pid=
# A failed run ends the side work with it.
trap 'rm -f "$times_out"; rm -rf "$side_logs"
  [[ -z $side_pid ]] || kill -TERM -- "-$side_pid" 2>/dev/null || true' EXIT
# Runs the step NAME (the rest of the arguments) into its own log, then notes its status, its wall
# time and the CPU time it took.
side_step() {
  local name=$1 started=$SECONDS status=0 before after
  shift
  times >"$side_logs/$name.times"
  before=$(children_cpu_in "$side_logs/$name.times")
  "$@" >"$side_logs/$name.log" 2>&1 </dev/null || status=$?
  times >"$side_logs/$name.times"
  after=$(children_cpu_in "$side_logs/$name.times")
  echo "$((SECONDS - started)) s, $((after - before)) s of CPU" >"$side_logs/$name.took"
  echo "$status" >"$side_logs/$name.status"
}
asan_build() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVOIDRUN_SANITIZE=ON -DVOIDRUN_BENCH=OFF \
    -DVOIDRUN_WERROR="$werror" &&
    cmake --build build-asan -j"$jobs"
}
tsan_build() {
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DVOIDRUN_SANITIZE=thread -DVOIDRUN_BENCH=OFF \
    -DVOIDRUN_WERROR="$werror" &&
    cmake --build build-tsan -j"$jobs" --target voidrun-listserver voidrun_listserver_unit_tests \
      voidrun_listserver_e2e_tests voidrun_listserver_liveness_tests \
      voidrun_listserver_postgres_tests net_tests lobby_window_tests
}
tidy() {
  run-clang-tidy-14 -p build -j"$jobs" -quiet "$PWD/(src|listserver|tests|bench)/"
}
side_work() {
  side_step asan-build asan_build
  side_step tsan-build tsan_build
  side_step clang-tidy tidy
}
export werror jobs side_logs
# In a session of its own, so that the trap above ends it with everything it started, and in the
# idle scheduling class, which yields the processor to any test process the moment it wakes (a
# nice level only lowers a share, and the games' pace under load showed it).
setsid chrt --idle 0 bash -c "$(declare -f side_step children_cpu_in asan_build tsan_build tidy side_work); side_work" &
side_pid=$!

# Waits until the side step NAME has ended, and fails the run, with its output, if it failed.
await_side() {
  local name=$1
  while [[ ! -f $side_logs/$name.status ]]; do
    kill -0 "$side_pid" 2>/dev/null || break
    sleep 1
  done
  local status
  status=$(cat "$side_logs/$name.status" 2>/dev/null || echo 1)
  echo "-- $name, beside the tests: $(cat "$side_logs/$name.took" 2>/dev/null || echo 'no time noted')"
  if [[ $status != 0 ]]; then
    if [[ $name == clang-tidy ]]; then
      sed -E 's/\x1b\[[0-9;]*m//g' "$side_logs/$name.log" | grep -E -A4 '(warning|error):' >&2 ||
        cat "$side_logs/$name.log" >&2
      echo "test.sh: clang-tidy found the above" >&2
    else
      tail -n 60 "$side_logs/$name.log" >&2
      echo "test.sh: $name failed" >&2
    fi
    exit 1
  fi
}

stage "tests"
run_ctest --test-dir build -j"$jobs" --timeout 300 -LE package

stage "Debian packages"
run_ctest --test-dir build -L package -V

stage "unit and end-to-end tests under AddressSanitizer + UndefinedBehaviorSanitizer"
await_side asan-build
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest --test-dir build-asan -j"$jobs" -L "unit|e2e" --timeout 300

stage "the list server's and the name lookups' tests under ThreadSanitizer"
await_side tsan-build
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  run_ctest --test-dir build-tsan -j"$jobs" --timeout 300 --no-tests=error -E '@tick=' \
  -R '^listserver\.|^(PostForm|ResolveHost|ListServerPings|LobbyHostingTest|LocalAddressTest)\.'

stage "fuzzing"
VOIDRUN_WERROR="$werror" "${isolated[@]}" fuzz/run.sh

stage "clang-tidy's findings"
await_side clang-tidy
wait "$side_pid"
# The side steps' CPU time is told step by step above, not as this stage's.
read_cpu
stage_cpu=$cpu_seconds
end_stage
echo "== all tests passed"
