#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, and runs each on its seed corpus.
#   scripts/fuzz.sh                  30 s per target (the short run of scripts/test.sh)
#   scripts/fuzz.sh --long           one hour per target; ORVALIS_FUZZ_SECONDS overrides
#   scripts/fuzz.sh [--long] NAME…   only the named targets (e.g. fuzz_settings_load)
# The seeds in fuzz/corpus/<name>/ are only read (the gen_* ones are made from generated
# audio by scripts/fuzz_seeds.sh, one of each format a reader takes); inputs found on the way go to
# build-fuzz/corpus/<name>/ and failing inputs to build-fuzz/artifacts/<name>/. Fails when
# any target crashes, hangs (10 s per input), or uses more than 2 GB.
# Replay a failing input: build-fuzz/fuzz/<target> build-fuzz/artifacts/<name>/crash-…
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

seconds=30
targets=()
for arg in "$@"; do
    case "$arg" in
    --long) seconds=3600 ;;
    -h | --help)
        sed -n '2,12p' "$0"
        exit 0
        ;;
    *) targets+=("$arg") ;;
    esac
done
seconds=${ORVALIS_FUZZ_SECONDS:-$seconds}

orvalis_install_packages "${ORVALIS_BUILD_PACKAGES[@]}" clang-14 libclang-rt-14-dev
build=${ORVALIS_BUILD_PREFIX:-build}-fuzz
jobs=${ORVALIS_JOBS:-$(nproc)}
if [ ${#targets[@]} -eq 0 ]; then
    for f in fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$f" .cpp)")
    done
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DORVALIS_FUZZ=ON -DORVALIS_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# Fuzz targets write their input to a temporary file; memory-backed is faster.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:report_error_type=1
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0

run_one() {
    local target=$1 name=${1#fuzz_}
    local log="$build/logs/$target.log"
    local extra=()
    mkdir -p "$build/corpus/$name" "$build/artifacts/$name" "$build/logs"
    if [ -f "fuzz/$target.options" ]; then
        read -r -a extra <"fuzz/$target.options"
    fi
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$build/artifacts/$name/" \
        "${extra[@]}" "$build/corpus/$name" "fuzz/corpus/$name" >"$log" 2>&1
}

echo "Fuzzing ${#targets[@]} target(s), ${seconds} s each, $jobs at a time…"
declare -A pids=()
for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    run_one "$t" &
    pids[$t]=$!
done

failed=0
for t in "${targets[@]}"; do
    status=0
    wait "${pids[$t]}" || status=$?
    log="$build/logs/$t.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    found=$(find "$build/artifacts/${t#fuzz_}" -type f | wc -l)
    if [ "$status" -eq 0 ]; then
        echo "  $t: ${runs:-?} executions, no failure"
    else
        failed=$((failed + 1))
        echo "  $t: FAILED after ${runs:-?} executions ($found failing input(s)), log $log:"
        grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20 | sed 's/^/    /'
    fi
done
[ "$failed" -eq 0 ]
