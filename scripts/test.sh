#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Abgleich authors
# SPDX-License-Identifier: Apache-2.0
# Installs what is needed, builds everything and runs every test headless; then builds the
# whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/) and
# runs it there too, the fuzz targets' seed corpora among its tests. A sanitizer finding
# stops its test and fails the run. The plant tests get a PostgreSQL server of their own on
# 127.0.0.1 for the run (scripts/pg-test-server.sh). Each step says how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
step_start=$SECONDS
step_done() {
    echo "== $1: $((SECONDS - step_start)) s"
    step_start=$SECONDS
}

bash scripts/deps.sh
jobs=$(nproc)
step_done "packages"

bash scripts/build.sh
step_done "build"
eval "$(bash scripts/pg-test-server.sh start)"
export ABGLEICH_TEST_PG_REQUIRED=1 # the plant tests fail, not skip, without their server
trap 'bash scripts/pg-test-server.sh stop "$ABGLEICH_TEST_PG_DIR"' EXIT
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")
step_done "tests"

# -O1 as the sanitizers advise, and line tables only: a finding still names its lines, and
# the build takes a third less time.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DABGLEICH_SANITIZE=ON \
    -DABGLEICH_BUILD_BENCHMARKS=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" >/dev/null
cmake --build build-asan -j"$jobs"
step_done "sanitizer build"
(cd build-asan &&
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")
step_done "tests under the sanitizers"
