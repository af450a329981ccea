#!/usr/bin/env bash
# Checks the program's own sources: clang-format (no file may differ from its formatted
# form) and clang-tidy with the rules of .clang-tidy, every finding an error.
#   scripts/lint.sh BUILD_DIR    BUILD_DIR holds compile_commands.json (a configured build)
# Tests, benchmarks and fuzz targets are formatted too, but only the program is tidied.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tests}
jobs=${ORVALIS_JOBS:-$(nproc)}

mapfile -t all_sources < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h')
status=0
if ! clang-format --dry-run --Werror "${all_sources[@]}"; then
    echo "Format: run clang-format -i on the files above."
    status=1
fi

# Those this build compiles: the sources of another system's branch (Qt Multimedia's sink
# where PulseAudio plays) have no compile command here.
mapfile -t program_sources < <(git ls-files -co --exclude-standard -- \
    'app/*.cpp' 'base/*.cpp' 'settings/*.cpp' 'dictation/*.cpp' 'playback/*.cpp' \
    'pedal/*.cpp' 'remote/*.cpp' 'appearance/*.cpp' |
    while read -r source; do
        if grep -qF "\"file\": \"$PWD/$source\"" "$build/compile_commands.json"; then
            echo "$source"
        fi
    done)
if ! printf '%s\n' "${program_sources[@]}" |
    xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet 2> >(grep -v 'warnings generated' >&2); then
    echo "clang-tidy: findings above."
    status=1
fi
exit "$status"
