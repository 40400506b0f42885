-- SPDX-FileCopyrightText: The Abgleich authors
-- SPDX-License-Identifier: Apache-2.0
--
-- Keeps each device's row of device_summary as uploads and their states arrive: the newest
-- upload's figures for the quality desk, how it ended (its last state that is no report's
-- event), when it was last
-- checked, whether its report was amended, and the newest upload the controller took (from
-- which its next calibration is due). Run as abgleich_eigner; included by create.sql and
-- upgrade-7.sql.

-- The row's columns, added where an older list lacks them.
ALTER TABLE device_summary ADD COLUMN IF NOT EXISTS last_state TEXT NOT NULL DEFAULT '';
ALTER TABLE device_summary ADD COLUMN IF NOT EXISTS checked_ms BIGINT NOT NULL DEFAULT 0;
ALTER TABLE device_summary ADD COLUMN IF NOT EXISTS amended BOOLEAN NOT NULL DEFAULT FALSE;
ALTER TABLE device_summary ADD COLUMN IF NOT EXISTS confirmed_ms BIGINT NOT NULL DEFAULT 0;
ALTER TABLE device_summary ADD COLUMN IF NOT EXISTS desk_found TEXT NOT NULL DEFAULT '';
ALTER TABLE device_summary ADD COLUMN IF NOT EXISTS desk_interval INT;
ALTER TABLE device_summary ADD COLUMN IF NOT EXISTS desk_own_interval BOOLEAN NOT NULL DEFAULT FALSE;
ALTER TABLE device_summary ADD COLUMN IF NOT EXISTS desk_standard TEXT NOT NULL DEFAULT '';
ALTER TABLE device_summary ADD COLUMN IF NOT EXISTS desk_standard_until TEXT NOT NULL DEFAULT '';
ALTER TABLE device_summary ADD COLUMN IF NOT EXISTS desk_reason TEXT NOT NULL DEFAULT '';
ALTER TABLE device_summary ADD COLUMN IF NOT EXISTS desk_rel_before DOUBLE PRECISION;
ALTER TABLE device_summary ADD COLUMN IF NOT EXISTS desk_rel_after DOUBLE PRECISION;
ALTER TABLE device_summary ADD COLUMN IF NOT EXISTS desk_advice_months INT;
ALTER TABLE device_summary ADD COLUMN IF NOT EXISTS desk_advice_point TEXT NOT NULL DEFAULT '';
ALTER TABLE device_summary ADD COLUMN IF NOT EXISTS desk_advice_date TEXT NOT NULL DEFAULT '';
ALTER TABLE device_summary ADD COLUMN IF NOT EXISTS desk_advice_why TEXT NOT NULL DEFAULT '';
-- Every upload and state rewrites its device's row: room in each page keeps the new version
-- beside the old one, where it is pruned in place.
ALTER TABLE device_summary SET (fillfactor = 50);

-- Whether a state says the controller took the upload's values: read back as sent, at once or
-- later, or acknowledged where the bench reads nothing back (as the bench's own file asks).
CREATE OR REPLACE FUNCTION confirms_values(p_state TEXT) RETURNS boolean
    LANGUAGE sql IMMUTABLE AS $$
    SELECT p_state LIKE 'alle % Messstellen bestätigt'
        OR p_state IN ('bestätigt (nachträglich gelesen)', 'nicht geprüft (ausgeschaltet)');
$$;

-- The newest upload of a device the controller took, from an upload whose states say so.
CREATE OR REPLACE FUNCTION device_summary_confirm(p_bench TEXT, p_local BIGINT) RETURNS void
    LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp AS $$
    UPDATE device_summary s SET confirmed_ms = u.uploaded_ms
      FROM uploads u
     WHERE u.bench_id = p_bench AND u.local_id = p_local AND u.duplicate_of IS NULL
       AND s.bench_id = u.bench_id AND s.device_id = u.device_id
       AND s.confirmed_ms < u.uploaded_ms
       AND EXISTS (SELECT 1 FROM upload_states t WHERE t.bench_id = p_bench
                      AND t.local_id = p_local AND confirms_values(t.state));
$$;
REVOKE ALL ON FUNCTION device_summary_confirm(TEXT, BIGINT) FROM PUBLIC;

-- What the quality desk reads of the newest upload's basis, kept with its device's row so that
-- the plant view reads columns and parses nothing (as the bench reads them from the basis).
CREATE OR REPLACE FUNCTION device_summary_desk(p_bench TEXT, p_local BIGINT) RETURNS void
    LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp AS $$
    UPDATE device_summary s SET
        desk_found = COALESCE(b.j->>'vorgefunden', ''),
        desk_interval = CASE WHEN jsonb_typeof(b.j->'intervall') = 'number'
                             THEN (b.j->>'intervall')::numeric::int END,
        desk_own_interval = COALESCE(b.j->'intervall_geraet' = 'true'::jsonb, FALSE),
        desk_standard = COALESCE(b.j#>>'{pruefmittel,id}', ''),
        desk_standard_until = COALESCE(b.j#>>'{pruefmittel,bis}', ''),
        desk_reason = COALESCE(b.j->>'begruendung', ''),
        desk_rel_before = CASE WHEN jsonb_typeof(b.j->'abw_rel_vorher') = 'number'
                               THEN (b.j->>'abw_rel_vorher')::float8 END,
        desk_rel_after = CASE WHEN jsonb_typeof(b.j->'abw_rel_nachher') = 'number'
                              THEN (b.j->>'abw_rel_nachher')::float8 END,
        desk_advice_months = CASE WHEN b.advised THEN (b.j#>>'{empfehlung,monate}')::numeric::int END,
        desk_advice_point = CASE WHEN b.advised THEN COALESCE(b.j#>>'{empfehlung,messstelle}', '') ELSE '' END,
        desk_advice_date = CASE WHEN b.advised THEN COALESCE(b.j#>>'{empfehlung,am}', '') ELSE '' END,
        desk_advice_why = CASE WHEN b.advised THEN '' ELSE COALESCE(b.j#>>'{empfehlung,hinweis}', '') END
      FROM (SELECT j, COALESCE(jsonb_typeof(j#>'{empfehlung,monate}') = 'number', FALSE) AS advised
              FROM (SELECT CASE WHEN u.basis LIKE '{%' THEN u.basis::jsonb ELSE '{}'::jsonb END AS j
                      FROM uploads u WHERE u.bench_id = p_bench AND u.local_id = p_local) parsed) b
     WHERE s.bench_id = p_bench AND s.newest_local_id = p_local;
$$;
REVOKE ALL ON FUNCTION device_summary_desk(TEXT, BIGINT) FROM PUBLIC;

-- How the newest upload of a device ended, when it was last checked and whether its report
-- was amended, from its states as they stand; nothing where the upload is not a newest one.
CREATE OR REPLACE FUNCTION device_summary_refresh(p_bench TEXT, p_local BIGINT) RETURNS void
    LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp AS $$
    UPDATE device_summary SET
        last_state = COALESCE((SELECT t.state FROM upload_states t
                                WHERE t.bench_id = p_bench AND t.local_id = p_local
                                  AND t.state NOT LIKE 'Protokoll %'
                                ORDER BY t.position DESC LIMIT 1), ''),
        checked_ms = COALESCE((SELECT MAX(t.state_ms) FROM upload_states t
                                WHERE t.bench_id = p_bench AND t.local_id = p_local
                                  AND t.state LIKE 'Protokoll % (Nachmessung)%'), 0),
        amended = EXISTS (SELECT 1 FROM upload_states t
                           WHERE t.bench_id = p_bench AND t.local_id = p_local
                             AND t.state LIKE 'Protokoll % berichtigt %')
     WHERE bench_id = p_bench AND newest_local_id = p_local;
$$;
REVOKE ALL ON FUNCTION device_summary_refresh(TEXT, BIGINT) FROM PUBLIC;

CREATE OR REPLACE FUNCTION device_summary_add() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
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
    -- Its states may have come in the same statement, their triggers before this one.
    PERFORM device_summary_refresh(NEW.bench_id, NEW.local_id);
    PERFORM device_summary_desk(NEW.bench_id, NEW.local_id);
    PERFORM device_summary_confirm(NEW.bench_id, NEW.local_id);
    RETURN NULL;
END $$;


CREATE OR REPLACE FUNCTION device_summary_state() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = public, pg_temp AS $$
BEGIN
    PERFORM device_summary_refresh(NEW.bench_id, NEW.local_id);
    IF confirms_values(NEW.state) THEN
        PERFORM device_summary_confirm(NEW.bench_id, NEW.local_id);
    END IF;
    RETURN NULL;
END $$;
REVOKE ALL ON FUNCTION device_summary_state() FROM PUBLIC;
DROP TRIGGER IF EXISTS upload_states_summary ON upload_states;
CREATE TRIGGER upload_states_summary AFTER INSERT ON upload_states FOR EACH ROW
    EXECUTE FUNCTION device_summary_state();

-- The rows as they stand: the newest upload each device's controller took.
UPDATE device_summary s SET confirmed_ms = c.ms
  FROM (SELECT u.bench_id, u.device_id, MAX(u.uploaded_ms) AS ms
          FROM uploads u
         WHERE u.duplicate_of IS NULL
           AND EXISTS (SELECT 1 FROM upload_states t WHERE t.bench_id = u.bench_id
                          AND t.local_id = u.local_id AND confirms_values(t.state))
         GROUP BY u.bench_id, u.device_id) c
 WHERE c.bench_id = s.bench_id AND c.device_id = s.device_id AND s.confirmed_ms < c.ms;

-- The rows as they stand: the figures of each device's newest upload.
SELECT device_summary_desk(bench_id, newest_local_id) FROM device_summary;

-- How each device's newest upload ended, when it was last checked, whether it was amended.
SELECT device_summary_refresh(bench_id, newest_local_id) FROM device_summary;
