-- SPDX-FileCopyrightText: The Abgleich authors
-- SPDX-License-Identifier: Apache-2.0
--
-- The plant ledger of the Abgleich benches, schema 7, made in an empty database.
-- Run by the plant's database administrator (a superuser, or the database's owner who is a
-- member of abgleich_eigner), never with a bench's login:
--
--   psql -v ON_ERROR_STOP=1 -h SERVER -U VERWALTER -d abgleich -f create.sql
--
-- The tables belong to the role abgleich_eigner (no login). The benches log in with roles
-- that are members of abgleich_pruefstand, which may only read and append: no UPDATE,
-- DELETE or TRUNCATE, and triggers refuse those to everyone as a guard against accidents.
\set ON_ERROR_STOP on

BEGIN;

\ir roles.sql

SET LOCAL ROLE abgleich_eigner;

CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO meta (key, value) VALUES ('schema_version', '7');

-- One row per upload, as the bench wrote it; its hash covers every column but id and
-- duplicate_of (both the server's own).
CREATE TABLE uploads (
    id BIGSERIAL PRIMARY KEY,
    bench_id TEXT NOT NULL,
    bench_name TEXT NOT NULL,
    local_id BIGINT NOT NULL,
    device_id TEXT NOT NULL,
    device_type TEXT NOT NULL,
    controller_version TEXT NOT NULL,
    bench_host TEXT NOT NULL,
    uploaded_ms BIGINT NOT NULL,
    comment TEXT NOT NULL,
    record TEXT NOT NULL,
    read_back TEXT NOT NULL,
    source TEXT NOT NULL,
    largest_before DOUBLE PRECISION,
    largest_after DOUBLE PRECISION,
    point_count INTEGER NOT NULL,
    prev_hash TEXT NOT NULL,
    hash TEXT NOT NULL UNIQUE,
    hash_version INTEGER NOT NULL,
    duplicate_of BIGINT,
    basis TEXT NOT NULL DEFAULT '',
    UNIQUE (bench_id, local_id)
);
CREATE INDEX uploads_device ON uploads (device_id, bench_id, uploaded_ms);
CREATE INDEX uploads_moment ON uploads (device_id, uploaded_ms);

CREATE TABLE points (
    upload_id BIGINT NOT NULL REFERENCES uploads (id),
    position INTEGER NOT NULL,
    device_id TEXT NOT NULL,
    name TEXT NOT NULL,
    unit TEXT NOT NULL,
    a_found BIGINT,
    b_found BIGINT,
    a_sent BIGINT NOT NULL,
    b_sent BIGINT NOT NULL,
    pairs TEXT NOT NULL,
    largest_before DOUBLE PRECISION,
    largest_after DOUBLE PRECISION,
    basis TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (upload_id, position)
);
CREATE INDEX points_drift ON points (device_id, name, upload_id, position, a_sent, b_sent);

CREATE TABLE device_points (
    bench_id TEXT NOT NULL,
    device_id TEXT NOT NULL,
    name TEXT NOT NULL,
    first_id BIGINT NOT NULL,
    position INTEGER NOT NULL,
    PRIMARY KEY (bench_id, device_id, name)
);

\ir upload_reports.sql
\ir upload_states.sql

\ir ledger.sql

-- Each device's row in the list keeps what the quality desk reads of its newest upload.
\ir device_summary.sql

COMMIT;
