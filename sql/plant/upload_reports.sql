-- SPDX-FileCopyrightText: The Abgleich authors
-- SPDX-License-Identifier: Apache-2.0
--
-- The ties of the reports to their uploads; included by create.sql and upgrade-5.sql (run as
-- abgleich_eigner).
--
-- A report tied to its upload, written after the upload's row: a row of its own, so that
-- nothing on the server is ever changed.
CREATE TABLE upload_reports (
    bench_id TEXT NOT NULL,
    local_id BIGINT NOT NULL,
    report_file TEXT NOT NULL,
    report_sha256 TEXT NOT NULL,
    report_hash TEXT NOT NULL,
    PRIMARY KEY (bench_id, local_id),
    FOREIGN KEY (bench_id, local_id) REFERENCES uploads (bench_id, local_id)
);
