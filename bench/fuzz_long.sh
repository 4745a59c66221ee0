#!/usr/bin/env bash
# A long fuzzing run: every fuzz target of the fuzz build, each on all cores until it has run N
# inputs (10 million by default). Prints each target's count of executed inputs and any crash,
# hang, breached invariant or undefined behaviour found, with the input that caused it.
# Usage: bench/fuzz_long.sh [N]   (needs clang++; builds build-fuzz first; run it in a private
#   network namespace, `unshare --net`, as the datagram fuzzer's sends go to loopback sockets)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
total="${1:-10000000}"
jobs="${FUZZ_JOBS:-$(nproc)}"
if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz_long: needs clang++" >&2
    exit 2
fi
source "$root/fuzz/fuzz_build.sh"

per_job=$(( (total + jobs - 1) / jobs ))
status=0
for target in "${fuzz_targets[@]}"; do
    name="$(basename "$target")"
    work="$build/fuzz/long/$name"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/found"
    seeds=()
    [[ -d "$root/fuzz/seeds/$name" ]] && seeds=("$root/fuzz/seeds/$name")
    echo "fuzz_long: $name: $jobs jobs of $per_job inputs"
    start=$(date +%s)
    # Each job is a fuzzer process of its own with its own log (fuzz-N.log in $work); they share
    # the corpus folder, so what one finds the others start from when they begin.
    (cd "$work" && "$target" -jobs="$jobs" -workers="$jobs" -runs="$per_job" -max_len=8192 \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/found/" \
        corpus "${seeds[@]}" >"$work/main.log" 2>&1) || true
    seconds=$(( $(date +%s) - start ))
    runs=$(cat "$work"/fuzz-*.log 2>/dev/null |
           sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' |
           awk '{s += $1} END {print s + 0}')
    finished=$(grep -l '^stat::number_of_executed_units' "$work"/fuzz-*.log 2>/dev/null | wc -l)
    echo "fuzz_long: $name: $runs inputs run in $seconds s by $finished of $jobs jobs"
    found=$(find "$work/found" -type f | sort)
    if [[ -n "$found" ]]; then
        status=1
        echo "fuzz_long: $name: FOUND:"
        for artifact in $found; do echo "  $artifact"; done
        grep -h -E "$name:|ERROR:|SUMMARY:|runtime error" "$work"/fuzz-*.log |
            sort | uniq -c | head -n 20
    elif (( runs < total )); then
        status=1
        echo "fuzz_long: $name: fewer inputs than asked for; see $work/main.log"
    else
        echo "fuzz_long: $name: nothing found"
    fi
done
exit $status
