-- SPDX-FileCopyrightText: The Abgleich authors
-- SPDX-License-Identifier: Apache-2.0
--
-- Brings a plant database of schema 4 to schema 5. Schema 4 was made by the benches
-- themselves: their login owns the tables and may change every row. Afterwards the tables
-- belong to abgleich_eigner, the login that owned them is a member of abgleich_pruefstand
-- (read and append only), the reports' ties and the uploads' states are rows of their own
-- (the states, never sent before, follow from the benches), and triggers keep every
-- row as written. Run by the plant's database administrator, never with a bench's login:
--
--   psql -v ON_ERROR_STOP=1 -h SERVER -U VERWALTER -d abgleich -f upgrade-5.sql
\set ON_ERROR_STOP on

BEGIN;

\ir roles.sql

DO $$
DECLARE
    found_version TEXT;
    old_owner NAME;
    unused TEXT;
    rows_held BIGINT;
BEGIN
    SELECT value INTO found_version FROM meta WHERE key = 'schema_version';
    IF found_version IS DISTINCT FROM '4' THEN
        RAISE EXCEPTION 'Die Datenbank hat Schema %, dieses Skript bringt Schema 4 auf 5', found_version;
    END IF;
    -- Tables the benches made but never fill on the server: dropped only when empty.
    FOREACH unused IN ARRAY ARRAY['log_files', 'tolerances', 'standards', 'reports',
                                  'upload_states', 'device_heads'] LOOP
        IF to_regclass(unused) IS NOT NULL THEN
            EXECUTE format('SELECT COUNT(*) FROM %I', unused) INTO rows_held;
            IF rows_held > 0 THEN
                RAISE EXCEPTION 'Die Tabelle % ist nicht leer (% Zeilen): bitte zuerst sichern und prüfen', unused, rows_held;
            END IF;
            EXECUTE format('DROP TABLE %I', unused);
        END IF;
    END LOOP;
    -- The bench login that made the tables keeps reading and appending, nothing more.
    SELECT tableowner INTO old_owner FROM pg_tables WHERE schemaname = 'public' AND tablename = 'uploads';
    FOREACH unused IN ARRAY ARRAY['meta', 'uploads', 'points', 'device_points'] LOOP
        EXECUTE format('ALTER TABLE %I OWNER TO abgleich_eigner', unused);
    END LOOP;
    IF old_owner IS NOT NULL AND old_owner <> 'abgleich_eigner' THEN
        EXECUTE format('GRANT abgleich_pruefstand TO %I', old_owner);
        EXECUTE format('REVOKE CREATE ON SCHEMA public FROM %I', old_owner);
        IF (SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = current_database()) = old_owner THEN
            RAISE WARNING 'Die Datenbank gehört noch %: ALTER DATABASE % OWNER TO abgleich_eigner', old_owner, current_database();
        END IF;
    END IF;
END $$;

SET LOCAL ROLE abgleich_eigner;

\ir upload_reports.sql
\ir upload_states.sql
INSERT INTO upload_reports (bench_id, local_id, report_file, report_sha256, report_hash)
    SELECT bench_id, local_id, report_file, COALESCE(report_sha256, ''), report_hash
      FROM uploads WHERE report_hash IS NOT NULL;
ALTER TABLE uploads DROP COLUMN report_file, DROP COLUMN report_sha256,
    DROP COLUMN report_hash, DROP COLUMN push_state;

ALTER TABLE uploads ADD CONSTRAINT uploads_hash_key UNIQUE (hash);
ALTER TABLE uploads ADD COLUMN duplicate_of BIGINT;
UPDATE uploads u SET duplicate_of = (
    SELECT MIN(o.id) FROM uploads o
     WHERE o.device_id = u.device_id AND o.uploaded_ms / 1000 = u.uploaded_ms / 1000
       AND o.record = u.record AND o.id < u.id);
CREATE INDEX uploads_moment ON uploads (device_id, uploaded_ms);

\ir ledger.sql

UPDATE meta SET value = '5' WHERE key = 'schema_version';

COMMIT;
