-- SPDX-FileCopyrightText: The Abgleich authors
-- SPDX-License-Identifier: Apache-2.0
--
-- The rights on the ledger's tables and the triggers that keep its rows as written. Run as
-- abgleich_eigner; included by create.sql and upgrade-5.sql.

-- A bench reads and appends; it changes, deletes and empties nothing.
REVOKE ALL ON meta, uploads, points, device_points, upload_reports, upload_states FROM PUBLIC;
GRANT SELECT ON meta TO abgleich_pruefstand;
GRANT SELECT, INSERT ON uploads, points, device_points, upload_reports, upload_states
    TO abgleich_pruefstand;
GRANT USAGE ON SEQUENCE uploads_id_seq TO abgleich_pruefstand;

-- A guard against accidents for everyone, the owner included: a row once written stays as
-- it is. (The database administrator can still drop the triggers: the ledger shows a
-- forgery made with a bench's login, not one made by the administrator.)
CREATE FUNCTION ledger_unchangeable() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION 'Die Einträge der Tabelle % werden nie geändert oder gelöscht', TG_TABLE_NAME
        USING ERRCODE = 'insufficient_privilege';
END $$;

DO $$
DECLARE
    ledger_table TEXT;
BEGIN
    FOREACH ledger_table IN ARRAY ARRAY['uploads', 'points', 'device_points', 'upload_reports',
                                               'upload_states'] LOOP
        EXECUTE format('CREATE TRIGGER %I BEFORE UPDATE OR DELETE ON %I FOR EACH ROW '
                       'EXECUTE FUNCTION ledger_unchangeable()', ledger_table || '_unchangeable', ledger_table);
        EXECUTE format('CREATE TRIGGER %I BEFORE TRUNCATE ON %I FOR EACH STATEMENT '
                       'EXECUTE FUNCTION ledger_unchangeable()', ledger_table || '_kept', ledger_table);
    END LOOP;
END $$;

-- The same upload arriving a second time under another bench identity (its change log
-- imported again into a new local database) is marked as a copy of the first: same device,
-- same second and same record.
CREATE FUNCTION uploads_mark_duplicate() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    second_start BIGINT := NEW.uploaded_ms - mod(NEW.uploaded_ms, 1000);
BEGIN
    SELECT o.id INTO NEW.duplicate_of FROM uploads o
     WHERE o.device_id = NEW.device_id AND o.uploaded_ms BETWEEN second_start AND second_start + 999
       AND o.record = NEW.record AND o.duplicate_of IS NULL
     ORDER BY o.id LIMIT 1;
    RETURN NEW;
END $$;
CREATE TRIGGER uploads_duplicate BEFORE INSERT ON uploads FOR EACH ROW
    EXECUTE FUNCTION uploads_mark_duplicate();

-- Each device's newest upload and count on each bench, as the plant view lists them: kept by
-- the server as rows arrive (the benches may only read it), so that the view of a plant's
-- hundreds of thousands of uploads reads one row per device. A copy marked above counts not.
CREATE TABLE device_summary (
    bench_id TEXT NOT NULL,
    device_id TEXT NOT NULL,
    bench_name TEXT NOT NULL,
    device_type TEXT NOT NULL,
    newest_ms BIGINT NOT NULL,
    newest_local_id BIGINT NOT NULL,
    uploads BIGINT NOT NULL,
    largest_before DOUBLE PRECISION,
    largest_after DOUBLE PRECISION,
    PRIMARY KEY (bench_id, device_id)
);
-- In the plant view's order, which a list of ten thousand devices then needs no sort for.
CREATE INDEX device_summary_listed ON device_summary
    (device_id COLLATE "C", bench_name COLLATE "C", bench_id COLLATE "C");
REVOKE ALL ON device_summary FROM PUBLIC;
GRANT SELECT ON device_summary TO abgleich_pruefstand;
INSERT INTO device_summary
    SELECT DISTINCT ON (bench_id, device_id) bench_id, device_id, bench_name, device_type,
           uploaded_ms, local_id, COUNT(*) OVER (PARTITION BY bench_id, device_id),
           largest_before, largest_after
      FROM uploads WHERE duplicate_of IS NULL
     ORDER BY bench_id, device_id, uploaded_ms DESC, local_id DESC;

CREATE FUNCTION device_summary_add() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = public, pg_temp AS $$
BEGIN
    IF NEW.duplicate_of IS NOT NULL THEN
        RETURN NULL;
    END IF;
    INSERT INTO device_summary AS s (bench_id, device_id, bench_name, device_type, newest_ms,
                                     newest_local_id, uploads, largest_before, largest_after)
        VALUES (NEW.bench_id, NEW.device_id, NEW.bench_name, NEW.device_type, NEW.uploaded_ms,
                NEW.local_id, 1, NEW.largest_before, NEW.largest_after)
        ON CONFLICT (bench_id, device_id) DO UPDATE SET
            uploads = s.uploads + 1,
            bench_name = CASE WHEN (excluded.newest_ms, excluded.newest_local_id) > (s.newest_ms, s.newest_local_id) THEN excluded.bench_name ELSE s.bench_name END,
            device_type = CASE WHEN (excluded.newest_ms, excluded.newest_local_id) > (s.newest_ms, s.newest_local_id) THEN excluded.device_type ELSE s.device_type END,
            largest_before = CASE WHEN (excluded.newest_ms, excluded.newest_local_id) > (s.newest_ms, s.newest_local_id) THEN excluded.largest_before ELSE s.largest_before END,
            largest_after = CASE WHEN (excluded.newest_ms, excluded.newest_local_id) > (s.newest_ms, s.newest_local_id) THEN excluded.largest_after ELSE s.largest_after END,
            newest_local_id = CASE WHEN (excluded.newest_ms, excluded.newest_local_id) > (s.newest_ms, s.newest_local_id) THEN excluded.newest_local_id ELSE s.newest_local_id END,
            newest_ms = GREATEST(excluded.newest_ms, s.newest_ms);
    RETURN NULL;
END $$;
REVOKE ALL ON FUNCTION device_summary_add() FROM PUBLIC;
CREATE TRIGGER uploads_summary AFTER INSERT ON uploads FOR EACH ROW
    EXECUTE FUNCTION device_summary_add();
