#!/usr/bin/env bash
# Builds the fuzz targets (network datagrams, list-server replies, settings.ini) with clang in
# build-fuzz and runs each for a bounded time (30 s, or FUZZ_SECONDS); exits non-zero when it finds a crash, a hang or undefined behaviour. Without
# clang++ it does nothing.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${FUZZ_SECONDS:-30}"
if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang++ not found, skipped"
    exit 0
fi

build="$root/build-fuzz"
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [[ -f "$build/CMakeCache.txt" ]]; then generator=(); fi
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOIDRUN_FUZZ=ON -DVOIDRUN_BENCH=OFF >/dev/null
cmake --build "$build" --target net_receive_fuzzer list_reply_fuzzer settings_fuzzer -j"$(nproc)"

corpus="$build/fuzz/corpus"
mkdir -p "$corpus"
echo "fuzz: net_receive_fuzzer for ${seconds} s"
"$build/fuzz/net_receive_fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/fuzz/" \
    "$corpus" "$root/fuzz/seeds"

# The lobby's readers: list-server replies and settings.ini, each from its own seeds.
for target in list_reply settings; do
    mkdir -p "$build/fuzz/corpus-$target"
    echo "fuzz: ${target}_fuzzer for ${seconds} s"
    "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/fuzz/" \
        "$build/fuzz/corpus-$target" "$root/fuzz/${target}_seeds"
done
