#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test headless (offscreen platform):
#   1. the plain build (build-tests/) and the whole suite, then the lint (scripts/lint.sh:
#      clang-format and clang-tidy, every finding an error);
#   2. the whole suite built with AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/);
#   3. the thread tests (ctest label "thread") built with ThreadSanitizer (build-tsan/);
#   4. a 30 s run of every fuzz target (scripts/fuzz.sh, build-fuzz/).
# Any failure or sanitizer report fails the command. ORVALIS_BUILD_PREFIX=build-x puts the
# build folders at build-x-tests, build-x-asan, …; ORVALIS_TEST_STAGES="plain asan" runs
# only the named stages (plain, lint, asan, tsan, fuzz); ORVALIS_JOBS sets the parallel jobs.
# Every build treats compiler warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
orvalis_install_packages "${ORVALIS_BUILD_PACKAGES[@]}" "${ORVALIS_TEST_PACKAGES[@]}"
jobs=${ORVALIS_JOBS:-$(nproc)}
prefix=${ORVALIS_BUILD_PREFIX:-build}
stages=${ORVALIS_TEST_STAGES:-plain lint asan tsan fuzz}
export QT_QPA_PLATFORM=offscreen
start=$(date +%s)
passed=0
failed=0
summary=()

has_stage() { [[ " $stages " == *" $1 "* ]]; }

# Runs ctest with the given arguments and adds its counts to the totals.
run_ctest() {
    local log status=0
    log=$(mktemp)
    ctest --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log" || status=$?
    local line
    line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || true)
    rm -f "$log"
    if [[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
        failed=$((failed + BASH_REMATCH[1]))
        passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
    elif [ "$status" -ne 0 ]; then
        failed=$((failed + 1))
    fi
    return "$status"
}

stage_done() {
    summary+=("$1: $(($(date +%s) - stage_start)) s")
}

status=0
if has_stage plain; then
    stage_start=$(date +%s)
    cmake -S . -B "$prefix-tests" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DORVALIS_BUILD_TESTS=ON -DORVALIS_WERROR=ON
    cmake --build "$prefix-tests" -j "$jobs"
    cmake --build "$prefix-tests" -j "$jobs" --target benchmarks
    run_ctest --test-dir "$prefix-tests" || status=1
    stage_done "plain build and tests"
fi

if has_stage lint; then
    stage_start=$(date +%s)
    [ -f "$prefix-tests/compile_commands.json" ] ||
        cmake -S . -B "$prefix-tests" -G Ninja -DORVALIS_BUILD_TESTS=ON -DORVALIS_WERROR=ON
    if scripts/lint.sh "$prefix-tests"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        status=1
    fi
    stage_done "lint"
fi

# Sanitizer builds: -O1 keeps them quick to build and run while the reports stay exact.
sanitizer_flags=(-G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g"
    -DORVALIS_BUILD_TESTS=ON -DORVALIS_BUILD_BENCH=OFF -DORVALIS_WERROR=ON)

if has_stage asan; then
    stage_start=$(date +%s)
    cmake -S . -B "$prefix-asan" "${sanitizer_flags[@]}" "-DORVALIS_SANITIZE=address;undefined"
    cmake --build "$prefix-asan" -j "$jobs"
    run_ctest --test-dir "$prefix-asan" || status=1
    stage_done "AddressSanitizer + UndefinedBehaviorSanitizer"
fi

if has_stage tsan; then
    stage_start=$(date +%s)
    cmake -S . -B "$prefix-tsan" "${sanitizer_flags[@]}" -DORVALIS_SANITIZE=thread
    # Only the thread tests are built: the names come from ctest's label, known at configure.
    mapfile -t thread_tests < <(ctest --test-dir "$prefix-tsan" -N -L thread |
        sed -n 's/^ *Test *#[0-9]*: *//p')
    if [ ${#thread_tests[@]} -gt 0 ]; then
        cmake --build "$prefix-tsan" -j "$jobs" --target "${thread_tests[@]}"
        run_ctest --test-dir "$prefix-tsan" -L thread || status=1
    fi
    stage_done "ThreadSanitizer"
fi

if has_stage fuzz; then
    stage_start=$(date +%s)
    if ORVALIS_BUILD_PREFIX="$prefix" scripts/fuzz.sh; then
        fuzz_count=$(find fuzz -maxdepth 1 -name 'fuzz_*.cpp' | wc -l)
        passed=$((passed + fuzz_count))
    else
        failed=$((failed + 1))
        status=1
    fi
    stage_done "fuzz runs"
fi

echo
for line in "${summary[@]}"; do
    echo "  $line"
done
echo "  total: $(($(date +%s) - start)) s"
echo "$passed passed, $failed failed"
exit "$status"
