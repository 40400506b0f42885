#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Abgleich authors
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian package from a build directory, unpacks it into a scratch root and
# checks that the desktop finds the program, its menu entry, its AppStream data and its
# icon, that the manual pages read without groff warnings, and that lintian --pedantic finds
# no error or warning that the package's overrides do not explain (its info and pedantic
# notes are printed, not counted).
# Usage: scripts/check-package.sh BUILD_DIR
set -uo pipefail
build=$(cd "${1:?build directory}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
check() {
    local what=$1
    shift
    if "$@" >"$work/check.log" 2>&1; then
        passed=$((passed + 1))
        echo "ok: $what"
    else
        failed=$((failed + 1))
        echo "FAILED: $what"
        cat "$work/check.log"
    fi
}

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; echo "0 passed, 1 failed"; exit 1; }
deb=$(ls "$work"/out/abgleich_*.deb)
dpkg-deb -x "$deb" "$work/root"
root=$work/root
version=$(sed -n 's/^project(Abgleich VERSION \([0-9.]*\) .*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
field() { dpkg-deb -f "$deb" "$1"; }

check "package name and version ($version, from CMakeLists.txt)" \
    test "$(field Package) $(field Version)" = "abgleich $version"
depends_on() {
    local lib
    for lib in "$@"; do
        field Depends | tr ',' '\n' | grep -Eq "^ *${lib//+/\\+} \(>= [0-9]" || { echo "no $lib (>= ...)"; return 1; }
    done
}
check "libraries found by dpkg-shlibdeps, with versions: Qt 6 with Charts and Sql, C++" \
    depends_on libqt6core6 libqt6widgets6 libqt6charts6 libqt6sql6 libstdc++6
check "by hand: the SQLite driver, the German translations, the Liberation fonts" \
    sh -c "dpkg-deb -f '$deb' Depends | grep -q 'libqt6sql6-sqlite' &&
           dpkg-deb -f '$deb' Depends | grep -q 'qt6-translations-l10n' &&
           dpkg-deb -f '$deb' Depends | grep -q 'fonts-liberation'"
check "the PostgreSQL driver recommended" sh -c "dpkg-deb -f '$deb' Recommends | grep -q libqt6sql6-psql"
check "program in /usr/bin" test -x "$root/usr/bin/abgleich"
check "bench simulator in /usr/bin" test -x "$root/usr/bin/abgleich-bench-sim"
check "menu launcher in /usr/bin" test -x "$root/usr/bin/abgleich-starten"
check "programs stripped" sh -c "! file -L '$root/usr/bin/abgleich' '$root/usr/bin/abgleich-bench-sim' |
                                   grep -q 'not stripped'"
check "desktop entry valid, without warnings" \
    sh -c "out=\$(desktop-file-validate '$root/usr/share/applications/abgleich.desktop' 2>&1) &&
           [ -z \"\$out\" ] || { echo \"\$out\"; exit 1; }"
check "desktop entry starts the launcher" \
    grep -qx 'Exec=abgleich-starten' "$root/usr/share/applications/abgleich.desktop"
check "desktop entry named in German" \
    grep -qx 'Name=Prüfstands-Abgleich' "$root/usr/share/applications/abgleich.desktop"
check "AppStream data valid (pedantic) and naming the desktop entry and the version" \
    sh -c "appstreamcli validate --pedantic --no-net '$root'/usr/share/metainfo/*.metainfo.xml &&
           grep -q '<launchable type=\"desktop-id\">abgleich.desktop</launchable>' '$root'/usr/share/metainfo/*.metainfo.xml &&
           grep -q '<release version=\"$version\"' '$root'/usr/share/metainfo/*.metainfo.xml"
check "icon where the desktop looks" \
    grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/abgleich.svg"
check "operator guide with the version" \
    grep -qx "Version $version" "$root/usr/share/doc/abgleich/bedienungsanleitung.md"
check "machine-readable copyright, Apache-2.0" \
    sh -c "grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' '$root/usr/share/doc/abgleich/copyright' &&
           grep -q '^License: Apache-2.0' '$root/usr/share/doc/abgleich/copyright'"
check "change log for this version, compressed without name and time" \
    sh -c "zcat '$root/usr/share/doc/abgleich/changelog.gz' | head -1 | grep -qF 'abgleich ($version) ' &&
           [ \"\$(od -An -tx1 -j4 -N4 '$root/usr/share/doc/abgleich/changelog.gz' | tr -d ' ')\" = 00000000 ]"
for page in abgleich abgleich-bench-sim abgleich-export abgleich-starten; do
    check "manual page $page(1) reads without groff warnings" \
        sh -c "out=\$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l '$root/usr/share/man/man1/$page.1.gz' 2>&1 >/dev/null) &&
               [ -z \"\$out\" ] || { echo \"\$out\"; exit 1; }"
done
names_packaged_files() {
    local page path found=0
    for page in "$root"/usr/share/man/man1/*.1.gz; do
        for path in $(zcat "$page" | grep -o '/usr/[^ ]*[a-z]' | sed 's/\\//g' | sort -u); do
            found=1
            [ -e "$root$path" ] || { echo "$(basename "$page") names $path, not in the package"; return 1; }
        done
    done
    [ "$found" -eq 1 ] || { echo "no page names a file of the package"; return 1; }
}
check "manual pages name the package's files where the package puts them" names_packaged_files
check "simulator help runs" "$root/usr/bin/abgleich-bench-sim" --help
check "export help runs without a display" env -u DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/abgleich-export" --help
# The program runs only in a folder whose settings point the bench address at loopback,
# though --version ends before it reads them.
mkdir -p "$work/run/config"
printf '[FoAbgleich]\r\nED_IP_Text=127.0.0.97\r\n' >"$work/run/config/Abgleich.ini"
cp "$work/run/config/Abgleich.ini" "$work/run/Abgleich.ini"
check "program answers --version with the package's version" \
    sh -c "cd '$work/run' && [ \"\$('$root/usr/bin/abgleich' --version)\" = 'abgleich $version' ]"

# lintian: errors and warnings fail the check, info and pedantic notes are shown.
lintian --pedantic --display-info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1
status=$?
grep -v '^running with root privileges' "$work/lintian.log" | sed 's/^/  lintian: /'
check "lintian --pedantic: no error or warning without an override" test "$status" -eq 0

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
