#!/usr/bin/env bash
# Installs what is missing, builds Orvalis in build-package/ and makes its Debian package,
# after checking the launcher and AppStream data with their validators, and checks it with lintian.
#   sudo apt-get install ./build-package/orvalis_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
# dpkg-shlibdeps and file find the libraries the package depends on; lintian checks it.
ORVALIS_PACKAGE_TOOLS=(dpkg-dev file desktop-file-utils appstream lintian)
orvalis_install_packages "${ORVALIS_BUILD_PACKAGES[@]}" "${ORVALIS_PACKAGE_TOOLS[@]}"
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVALIS_BUILD_TESTS=OFF
cmake --build build-package -j "$(nproc)"
desktop-file-validate packaging/io.github.brenwick.orvalis.desktop
appstreamcli validate --no-net build-package/packaging/io.github.brenwick.orvalis.metainfo.xml
(cd build-package && cpack -G DEB)
lintian --fail-on error build-package/orvalis_*.deb
ls build-package/orvalis_*.deb
