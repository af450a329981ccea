#!/usr/bin/env bash
# Installs what is missing, builds Orvalis in build/ and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
orvalis_install_packages "${ORVALIS_BUILD_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALIS_BUILD_TESTS=OFF
cmake --build build --target orvalis
exec build/orvalis "$@"
