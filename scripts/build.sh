#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Abgleich authors
# SPDX-License-Identifier: Apache-2.0
# Configures and builds into build/ (tests and benchmarks included). Extra arguments go to
# the build step, e.g. "--target abgleich".
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DABGLEICH_BUILD_TESTS=ON -DABGLEICH_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build -j"$(nproc)" "$@"
