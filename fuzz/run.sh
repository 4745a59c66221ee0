#!/usr/bin/env bash
# Builds the fuzz build (clang, every target with coverage and sanitizers) in build-fuzz and runs
# each fuzz target for a bounded time, all at once (30 s each, or FUZZ_SECONDS); exits non-zero
# when one finds a crash, a hang, a breached invariant or undefined behaviour. Without clang++ it
# does nothing (and fails with CI=true). Run it where no other program listens on loopback (a
# private network namespace).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${FUZZ_SECONDS:-30}"
if ! command -v clang++ >/dev/null 2>&1; then
    # In CI a skip would pass the run with the fuzzing left out.
    if [[ "${CI:-}" == true ]]; then
        echo "fuzz: clang++ not found (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
    echo "fuzz: clang++ not found, skipped"
    exit 0
fi
source "$root/fuzz/fuzz_build.sh"

pids=()
names=()
for target in "${fuzz_targets[@]}"; do
    name="$(basename "$target")"
    corpus="$build/fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds=()
    [[ -d "$root/fuzz/seeds/$name" ]] && seeds=("$root/fuzz/seeds/$name")
    echo "fuzz: $name for ${seconds} s"
    "$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/fuzz/$name-" "$corpus" "${seeds[@]}" \
        >"$build/fuzz/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
done
status=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$build/fuzz/${names[$i]}.log" |
               grep -Eo '[0-9]+$' || echo "?")
        echo "fuzz: ${names[$i]}: $runs runs, nothing found"
    else
        echo "fuzz: ${names[$i]} FAILED; its log:"
        tail -n 60 "$build/fuzz/${names[$i]}.log"
        status=1
    fi
done
exit $status
