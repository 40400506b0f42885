#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Abgleich authors
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages the tool needs.
#   deps.sh run      what building and running the tool and the simulator need
#   deps.sh package  that and dpkg-dev (dpkg-shlibdeps finds the package's dependencies)
#   deps.sh          everything: also the tests, benchmarks and package check (the fuzz
#                    scripts install clang themselves)
# Idempotent: installs only what is missing. Runs as root, or through sudo otherwise.
set -euo pipefail

what=${1:-all}
case $what in
run | package | all) ;;
*)
    echo "usage: deps.sh [run|package]" >&2
    exit 2
    ;;
esac

packages=(
    cmake g++ make
    qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev
    libqt6sql6-sqlite libqt6sql6-psql
    fonts-liberation qt6-translations-l10n
)
if [ "$what" != run ]; then
    packages+=(dpkg-dev)
fi
if [ "$what" = all ]; then
    packages+=(
        postgresql
        libgtest-dev libbenchmark-dev
        xvfb xauth openbox x11-utils time
        poppler-utils
        lld
        lintian appstream desktop-file-utils man-db file
    )
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
