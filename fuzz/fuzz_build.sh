# Sourced by fuzz/run.sh and bench/fuzz_long.sh: configures and builds the fuzz build in
# $root/build-fuzz (clang; coverage and sanitizers on every target; no tests or benchmarks) and
# sets `build` and `fuzz_targets` (every fuzz target built, by path). VOIDRUN_WERROR=ON in the
# environment makes warnings errors.
build="$root/build-fuzz"
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [[ -f "$build/CMakeCache.txt" ]]; then generator=(); fi
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOIDRUN_FUZZ=ON -DVOIDRUN_BENCH=OFF -DBUILD_TESTING=OFF \
    -DVOIDRUN_WERROR="${VOIDRUN_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"$(nproc)"
mapfile -t fuzz_targets < <(find "$build/fuzz" -maxdepth 1 -type f -name '*_fuzzer' -perm -u+x | sort)
if [[ ${#fuzz_targets[@]} -eq 0 ]]; then
    echo "fuzz: no fuzz targets were built" >&2
    exit 1
fi
