-- SPDX-FileCopyrightText: The Abgleich authors
-- SPDX-License-Identifier: Apache-2.0
--
-- How each upload ended, appended to its row as the bench learnt it (the row is written
-- before the record goes to the controller): each state chained to the row or the state
-- before by its hash. Included by create.sql and upgrade-5.sql (run as abgleich_eigner).
CREATE TABLE upload_states (
    bench_id TEXT NOT NULL,
    local_id BIGINT NOT NULL,
    position INTEGER NOT NULL,
    state_ms BIGINT NOT NULL,
    state TEXT NOT NULL,
    prev_hash TEXT NOT NULL,
    hash TEXT NOT NULL,
    PRIMARY KEY (bench_id, local_id, position),
    FOREIGN KEY (bench_id, local_id) REFERENCES uploads (bench_id, local_id)
);
