#!/usr/bin/env bash
# Installs what is missing, builds Orvalis with its tests in build-tests/ and runs every
# test headless (offscreen platform).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
orvalis_install_packages "${ORVALIS_BUILD_PACKAGES[@]}" "${ORVALIS_TEST_PACKAGES[@]}"
jobs=$(nproc)
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALIS_BUILD_TESTS=ON
cmake --build build-tests -j "$jobs"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-tests --output-on-failure -j "$jobs"
