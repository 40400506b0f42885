-- SPDX-FileCopyrightText: The Abgleich authors
-- SPDX-License-Identifier: Apache-2.0
--
-- A plant database of schema 4 as the benches made it themselves before the ledger had an
-- administrator's scripts: the bench's login owns every table. Run as that login.
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE uploads (id BIGSERIAL PRIMARY KEY, bench_id TEXT NOT NULL, bench_name TEXT NOT NULL,
    local_id BIGINT NOT NULL, device_id TEXT NOT NULL, device_type TEXT NOT NULL,
    controller_version TEXT NOT NULL, bench_host TEXT NOT NULL, uploaded_ms BIGINT NOT NULL,
    comment TEXT NOT NULL, record TEXT NOT NULL, read_back TEXT NOT NULL, source TEXT NOT NULL,
    largest_before DOUBLE PRECISION, largest_after DOUBLE PRECISION,
    point_count INTEGER NOT NULL, prev_hash TEXT NOT NULL, hash TEXT NOT NULL,
    report_file TEXT, report_sha256 TEXT, report_hash TEXT,
    push_state INTEGER NOT NULL DEFAULT 0, UNIQUE (bench_id, local_id));
CREATE INDEX uploads_device ON uploads (device_id, bench_id, uploaded_ms);
CREATE TABLE points (upload_id BIGINT NOT NULL REFERENCES uploads (id),
    position INTEGER NOT NULL, device_id TEXT NOT NULL, name TEXT NOT NULL,
    unit TEXT NOT NULL, a_found BIGINT, b_found BIGINT, a_sent BIGINT NOT NULL,
    b_sent BIGINT NOT NULL, pairs TEXT NOT NULL, largest_before DOUBLE PRECISION,
    largest_after DOUBLE PRECISION, PRIMARY KEY (upload_id, position));
CREATE INDEX points_drift ON points (device_id, name, upload_id, position, a_sent, b_sent);
CREATE TABLE device_points (bench_id TEXT NOT NULL, device_id TEXT NOT NULL,
    name TEXT NOT NULL, first_id BIGINT NOT NULL, position INTEGER NOT NULL,
    PRIMARY KEY (bench_id, device_id, name));
CREATE TABLE log_files (device_id TEXT PRIMARY KEY, size BIGINT NOT NULL,
    modified_ms BIGINT NOT NULL, unreadable TEXT NOT NULL);
CREATE TABLE tolerances (device_type TEXT NOT NULL, point_name TEXT NOT NULL,
    tolerance DOUBLE PRECISION NOT NULL, PRIMARY KEY (device_type, point_name));
CREATE TABLE standards (id TEXT PRIMARY KEY, description TEXT NOT NULL,
    certificate TEXT NOT NULL, valid_until TEXT NOT NULL);
CREATE TABLE reports (series TEXT NOT NULL, number BIGINT NOT NULL, upload_id BIGINT,
    made_ms BIGINT NOT NULL, PRIMARY KEY (series, number));
CREATE TABLE upload_states (upload_id BIGINT NOT NULL REFERENCES uploads (id),
    position INTEGER NOT NULL, state_ms BIGINT NOT NULL, state TEXT NOT NULL,
    prev_hash TEXT NOT NULL, hash TEXT NOT NULL, PRIMARY KEY (upload_id, position));
CREATE TABLE device_heads (bench_id TEXT NOT NULL, device_id TEXT NOT NULL,
    uploads BIGINT NOT NULL, newest_hash TEXT NOT NULL, states BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (bench_id, device_id));
ALTER TABLE uploads ADD COLUMN IF NOT EXISTS hash_version INTEGER NOT NULL DEFAULT 1;
ALTER TABLE reports ADD COLUMN IF NOT EXISTS code TEXT NOT NULL DEFAULT '';
INSERT INTO meta (key, value) VALUES ('schema_version', '4');
