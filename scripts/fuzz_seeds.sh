#!/usr/bin/env bash
# Writes the generated seeds of the fuzz targets into fuzz/corpus/<name>/gen_* from audio
# made on the spot (libsndfile, the ffmpeg tool, the tests' DSS writer): each format every
# reader takes, in files of a few kilobytes. Run it again when a reader learns a format.
#   scripts/fuzz_seeds.sh [BUILD_DIR]     (default build-tests, configured with the tests)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tests}
cmake --build "$build" --target make_fuzz_seeds
"$build/tests/make_fuzz_seeds" fuzz/corpus
