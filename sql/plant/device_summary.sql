-- SPDX-FileCopyrightText: The Abgleich authors
-- SPDX-License-Identifier: Apache-2.0
--
-- Keeps each device's row of device_summary as uploads arrive. Run as abgleich_eigner;
-- included by ledger.sql and upgrade-7.sql.
CREATE OR REPLACE FUNCTION device_summary_add() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = public, pg_temp AS $$
BEGIN
    IF NEW.duplicate_of IS NOT NULL THEN
        RETURN NULL;
    END IF;
    INSERT INTO device_summary AS s (bench_id, device_id, bench_name, device_type, newest_ms,
                                     newest_local_id, uploads, largest_before, largest_after,
                                     basis)
        VALUES (NEW.bench_id, NEW.device_id, NEW.bench_name, NEW.device_type, NEW.uploaded_ms,
                NEW.local_id, 1, NEW.largest_before, NEW.largest_after, NEW.basis)
        ON CONFLICT (bench_id, device_id) DO UPDATE SET
            uploads = s.uploads + 1,
            bench_name = CASE WHEN (excluded.newest_ms, excluded.newest_local_id) > (s.newest_ms, s.newest_local_id) THEN excluded.bench_name ELSE s.bench_name END,
            device_type = CASE WHEN (excluded.newest_ms, excluded.newest_local_id) > (s.newest_ms, s.newest_local_id) THEN excluded.device_type ELSE s.device_type END,
            largest_before = CASE WHEN (excluded.newest_ms, excluded.newest_local_id) > (s.newest_ms, s.newest_local_id) THEN excluded.largest_before ELSE s.largest_before END,
            largest_after = CASE WHEN (excluded.newest_ms, excluded.newest_local_id) > (s.newest_ms, s.newest_local_id) THEN excluded.largest_after ELSE s.largest_after END,
            basis = CASE WHEN (excluded.newest_ms, excluded.newest_local_id) > (s.newest_ms, s.newest_local_id) THEN excluded.basis ELSE s.basis END,
            newest_local_id = CASE WHEN (excluded.newest_ms, excluded.newest_local_id) > (s.newest_ms, s.newest_local_id) THEN excluded.newest_local_id ELSE s.newest_local_id END,
            newest_ms = GREATEST(excluded.newest_ms, s.newest_ms);
    RETURN NULL;
END $$;
