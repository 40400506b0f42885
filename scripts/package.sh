#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Abgleich authors
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian package build-package/abgleich_<version>_amd64.deb: the tool and the
# simulator in a build directory of their own (Release with debug information, hardened,
# no tests or benchmarks), then CPack. Installs with its dependencies by:
#   apt-get install ./build-package/abgleich_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh package
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build-package -j"$(nproc)"
cd build-package
cpack -G DEB
