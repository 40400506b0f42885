-- SPDX-FileCopyrightText: The Abgleich authors
-- SPDX-License-Identifier: Apache-2.0
--
-- Brings a plant database of schema 5 to schema 6: each upload and each of its points keep
-- what their verdicts rested on (reference standard and its version, decision rule,
-- tolerance, expanded uncertainty, verdicts), covered by the row's hash from hash rule 3 on.
-- Rows already held keep an empty value. Run by the plant's database administrator, never
-- with a bench's login:
--
--   psql -v ON_ERROR_STOP=1 -h SERVER -U VERWALTER -d abgleich -f upgrade-6.sql
\set ON_ERROR_STOP on

BEGIN;

DO $$
DECLARE
    found_version TEXT;
BEGIN
    SELECT value INTO found_version FROM meta WHERE key = 'schema_version';
    IF found_version IS DISTINCT FROM '5' THEN
        RAISE EXCEPTION 'Die Datenbank hat Schema %, dieses Skript bringt Schema 5 auf 6', found_version;
    END IF;
END $$;

SET LOCAL ROLE abgleich_eigner;

-- A column with a constant default: no row is rewritten, no row trigger fires.
ALTER TABLE uploads ADD COLUMN basis TEXT NOT NULL DEFAULT '';
ALTER TABLE points ADD COLUMN basis TEXT NOT NULL DEFAULT '';

UPDATE meta SET value = '6' WHERE key = 'schema_version';

COMMIT;
