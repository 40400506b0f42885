-- SPDX-FileCopyrightText: The Abgleich authors
-- SPDX-License-Identifier: Apache-2.0
--
-- Brings a plant database of schema 6 to schema 7: the list of devices keeps what the quality
-- desk reads of each device's newest upload (its verdict as found, calibration interval,
-- standard and the interval its drift advises), how it ended, when it was last checked,
-- whether its report was amended and the newest upload its controller took, so that the
-- quality desk's lists read one row per device.
-- Run by the plant's database administrator, never with a bench's login:
--
--   psql -v ON_ERROR_STOP=1 -h SERVER -U VERWALTER -d abgleich -f upgrade-7.sql
\set ON_ERROR_STOP on

BEGIN;

DO $$
DECLARE
    found_version TEXT;
BEGIN
    SELECT value INTO found_version FROM meta WHERE key = 'schema_version';
    IF found_version IS DISTINCT FROM '6' THEN
        RAISE EXCEPTION 'Die Datenbank hat Schema %, dieses Skript bringt Schema 6 auf 7', found_version;
    END IF;
END $$;

SET LOCAL ROLE abgleich_eigner;

\ir device_summary.sql

UPDATE meta SET value = '7' WHERE key = 'schema_version';

COMMIT;
