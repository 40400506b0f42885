-- SPDX-FileCopyrightText: The Abgleich authors
-- SPDX-License-Identifier: Apache-2.0
--
-- The two roles of the plant ledger, made where they are missing (roles belong to the whole
-- server). Included by create.sql and upgrade-5.sql.
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'abgleich_eigner') THEN
        CREATE ROLE abgleich_eigner NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'abgleich_pruefstand') THEN
        CREATE ROLE abgleich_pruefstand NOLOGIN;
    END IF;
END $$;

-- The owner makes its tables in the schema; nobody else may create anything there.
GRANT USAGE, CREATE ON SCHEMA public TO abgleich_eigner;
GRANT USAGE ON SCHEMA public TO abgleich_pruefstand;
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
