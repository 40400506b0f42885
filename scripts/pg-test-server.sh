#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Abgleich authors
# SPDX-License-Identifier: Apache-2.0
# A throwaway PostgreSQL server for the plant-database tests and benchmarks: a cluster made
# with initdb in a temporary folder, listening on 127.0.0.1 only, on a free port, with the
# plant ledger's roles and the login roles the tests use, whose passwords stand in a password
# file of the cluster's own. initdb refuses root, so as root the cluster belongs to the postgres user
# and runs as that user.
#
#   eval "$(bash scripts/pg-test-server.sh start)"   # exports ABGLEICH_TEST_PG_PORT,
#                                                   # ABGLEICH_TEST_PG_DIR and PGPASSFILE
#   bash scripts/pg-test-server.sh stop "$ABGLEICH_TEST_PG_DIR"
#
# halt and resume stop and start the same server on the same port, for the tests of an
# outage.
set -euo pipefail

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bindir" ]; then
    echo "PostgreSQL server programs not found (Debian package postgresql)" >&2
    exit 1
fi
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
    as_owner=(runuser -u postgres --)
fi

case "${1:-}" in
start)
    dir=$(mktemp -d /tmp/abgleich-pg.XXXXXX)
    chmod 755 "$dir"
    mkdir "$dir/data" "$dir/socket"
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres:postgres "$dir/data" "$dir/socket"
    fi
    "${as_owner[@]}" "$bindir/initdb" -D "$dir/data" -U postgres --auth-local=trust \
        --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
    # TLS with a certificate for 127.0.0.1 signed by a CA of the run's own (tls/ca.crt), and a
    # second CA that signed nothing here (tls/other-ca.crt), for the tests of verified TLS.
    mkdir "$dir/tls"
    (
        cd "$dir/tls"
        for ca in ca other-ca; do
            openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Abgleich Test $ca" \
                -keyout "$ca.key" -out "$ca.crt" 2>/dev/null
        done
        openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout server.key \
            -out server.csr 2>/dev/null
        printf 'subjectAltName=IP:127.0.0.1\n' >server.ext
        openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
            -extfile server.ext -out server.crt 2>/dev/null
    )
    cp "$dir/tls/server.crt" "$dir/tls/server.key" "$dir/data/"
    chmod 600 "$dir/data/server.key"
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres:postgres "$dir/data/server.crt" "$dir/data/server.key"
    fi
    # More server settings for a benchmark, e.g. "-c max_connections=300".
    extra="-c ssl=on -c ssl_cert_file=server.crt -c ssl_key_file=server.key ${ABGLEICH_TEST_PG_OPTIONS:-}"
    echo "$extra" >"$dir/options"
    port=""
    for _ in $(seq 1 20); do
        candidate=$((20000 + RANDOM % 20000))
        if "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/data/server.log" -w -t 30 \
            -o "-c listen_addresses=127.0.0.1 -p $candidate -k $dir/socket -c fsync=off $extra" \
            start >/dev/null 2>&1; then
            port=$candidate
            break
        fi
    done
    if [ -z "$port" ]; then
        echo "the test server did not start; see $dir/data/server.log" >&2
        exit 1
    fi
    echo "$port" >"$dir/port"
    # abgleich acts as the plant's database administrator (it makes the test databases and
    # runs the ledger's scripts); pruefstand is a bench's login (read and append only);
    # altstand owned the tables of a schema-4 database, as benches did; ohnerecht may log in
    # and nothing else; falsch has a wrong password in the password file.
    : >"$dir/pgpass"
    roles=""
    for role in abgleich pruefstand altstand ohnerecht falsch; do
        password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
        roles+="CREATE ROLE $role LOGIN PASSWORD '$password';"
        [ "$role" = falsch ] && password=nicht-$password
        printf '127.0.0.1:%s:*:%s:%s\n' "$port" "$role" "$password" >>"$dir/pgpass"
    done
    "${as_owner[@]}" "$bindir/psql" -q -v ON_ERROR_STOP=1 -h "$dir/socket" -p "$port" -U postgres \
        -d postgres >/dev/null <<SQL
$roles
ALTER ROLE abgleich CREATEDB CREATEROLE;
CREATE ROLE abgleich_eigner NOLOGIN;
CREATE ROLE abgleich_pruefstand NOLOGIN;
GRANT abgleich_eigner, altstand, pg_read_all_stats TO abgleich;
GRANT abgleich_pruefstand TO pruefstand;
SQL
    chmod 600 "$dir/pgpass"
    echo "export ABGLEICH_TEST_PG_PORT=$port ABGLEICH_TEST_PG_DIR=$dir PGPASSFILE=$dir/pgpass"
    ;;
halt)
    dir=${2:?"the server's folder"}
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    ;;
resume)
    dir=${2:?"the server's folder"}
    port=$(cat "$dir/port")
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/data/server.log" -w -t 30 \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $dir/socket -c fsync=off $(cat "$dir/options")" \
        start >/dev/null
    ;;
stop)
    dir=${2:?"the server's folder"}
    if [ -d "$dir/data" ]; then
        "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
    fi
    case "$dir" in
    /tmp/abgleich-pg.*) rm -rf "$dir" ;;
    esac
    ;;
*)
    echo "usage: $0 start | halt <folder> | resume <folder> | stop <folder>" >&2
    exit 2
    ;;
esac
