#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Abgleich authors
# SPDX-License-Identifier: Apache-2.0
# The menu's launcher (packaging/abgleich-starten) in a scratch home folder, with a stand-in
# for the tool on PATH that writes down the folder it was started in and its arguments.
# Usage: tests/package/test-launcher.sh [LAUNCHER]
set -euo pipefail
launcher=$(realpath "${1:-$(dirname "$0")/../../packaging/abgleich-starten}")
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cat >"$work/bin/abgleich" <<'STANDIN'
#!/usr/bin/env bash
pwd >"$STARTED_IN"
printf '%s\n' "$@" >"$STARTED_WITH"
STANDIN
chmod +x "$work/bin/abgleich"

passed=0
failed=0
expect() {
    local what=$1 want=$2 got=$3
    if [ "$want" = "$got" ]; then
        passed=$((passed + 1))
        echo "ok: $what"
    else
        failed=$((failed + 1))
        echo "FAILED: $what: expected '$want', got '$got'"
    fi
}

# A fresh home for each case; runs the launcher with the given XDG_DATA_HOME (- for unset).
home=
run() {
    local xdg=$1
    shift
    home=$(mktemp -d "$work/home.XXXX")
    export STARTED_IN=$home.started STARTED_WITH=$home.args
    rm -f "$STARTED_IN"
    if [ "$xdg" = - ]; then
        (cd / && env -u XDG_DATA_HOME HOME="$home" PATH="$work/bin:$PATH" "$launcher" "$@")
    else
        (cd / && HOME="$home" XDG_DATA_HOME=$xdg PATH="$work/bin:$PATH" "$launcher" "$@")
    fi
}
started_in() { cat "$STARTED_IN" 2>/dev/null || echo "(not started)"; }

run -
expect "first start: the new folder below ~/.local/share, created" \
    "$home/.local/share/abgleich" "$(started_in)"
expect "nothing left in the home folder but the data directory" ".local" "$(ls -A "$home")"
expect "no config/ made by the launcher" "" "$(ls -A "$home/.local/share/abgleich")"

run ""
expect "an empty XDG_DATA_HOME counts as unset" "$home/.local/share/abgleich" "$(started_in)"

run relative/path
expect "a relative XDG_DATA_HOME counts as unset" "$home/.local/share/abgleich" "$(started_in)"

xdg=$work/xdg-data
run "$xdg"
expect "XDG_DATA_HOME honoured" "$xdg/abgleich" "$(started_in)"
expect "XDG_DATA_HOME: nothing made in the home folder" "" "$(ls -A "$home")"
rm -rf "$xdg"

# Files kept in ~/config so far, none in the new folder: the tool goes on working in $HOME.
home=$(mktemp -d "$work/home.XXXX")
mkdir -p "$home/config"
printf '[FoAbgleich]\r\nED_IP_Text=127.0.0.97\r\n' >"$home/config/Abgleich.ini"
export STARTED_IN=$home.started STARTED_WITH=$home.args
(cd / && env -u XDG_DATA_HOME HOME="$home" PATH="$work/bin:$PATH" "$launcher")
expect "old ~/config/Abgleich.ini and no new folder: started in the home folder" \
    "$home" "$(started_in)"
expect "old ~/config: no new folder made" "config" "$(ls -A "$home")"

# Once the new folder has its config/, it wins over an old ~/config.
mkdir -p "$home/.local/share/abgleich/config"
(cd / && env -u XDG_DATA_HOME HOME="$home" PATH="$work/bin:$PATH" "$launcher")
expect "new folder with config/ wins over the old ~/config" \
    "$home/.local/share/abgleich" "$(started_in)"

# A ~/config without a settings file is not an old working folder.
home=$(mktemp -d "$work/home.XXXX")
mkdir -p "$home/config"
export STARTED_IN=$home.started STARTED_WITH=$home.args
(cd / && env -u XDG_DATA_HOME HOME="$home" PATH="$work/bin:$PATH" "$launcher")
expect "a config/ in the home folder without Abgleich.ini: the new folder" \
    "$home/.local/share/abgleich" "$(started_in)"

run - --version
expect "arguments passed on" "--version" "$(cat "$STARTED_WITH")"

# A data directory that cannot be made: the launcher says so and does not start the tool.
home=$(mktemp -d "$work/home.XXXX")
export STARTED_IN=$home.started STARTED_WITH=$home.args
touch "$home/not-a-folder"
status=0
(cd / && HOME="$home" XDG_DATA_HOME="$home/not-a-folder" PATH="$work/bin:$PATH" "$launcher" \
    2>"$home.err") || status=$?
expect "unusable folder: the launcher fails" 1 "$status"
expect "unusable folder: the tool is not started" "(not started)" "$(started_in)"
expect "unusable folder: the message names it" 1 \
    "$(grep -c "$home/not-a-folder/abgleich" "$home.err")"

echo "launcher: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
