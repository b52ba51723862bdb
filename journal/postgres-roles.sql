-- The service journal on a shared PostgreSQL server, kept by two roles:
--   the owner, in whose schema the journal lies: the tool run once as the
--   owner makes the journal's tables, and brings them up after an update;
--   the tools' role, as which the tool runs day to day: it may read the
--   journal and add rows to it, nothing else.
-- The journal's own trigger refuses UPDATE, DELETE and TRUNCATE of its rows
-- whoever asks; each row's SHA-256 link shows a change made around it
-- (BGK740L --journal-verify, bgk verify-journal).
--
-- As a superuser, once the owner's run has made the journal:
--   psql -d service -v owner=bgk_owner -v tools=bgk_tools -f postgres-roles.sql
-- then the tools use BGK_JOURNAL=postgresql://bgk_tools@host/service
\set ON_ERROR_STOP on

REVOKE ALL ON SCHEMA :"owner" FROM PUBLIC;
GRANT USAGE ON SCHEMA :"owner" TO :"tools";
REVOKE ALL ON ALL TABLES IN SCHEMA :"owner" FROM :"tools";
REVOKE ALL ON ALL SEQUENCES IN SCHEMA :"owner" FROM :"tools";
GRANT SELECT ON :"owner".schema_version TO :"tools";
GRANT SELECT, INSERT ON :"owner".events TO :"tools";
GRANT USAGE ON SEQUENCE :"owner".events_id_seq TO :"tools";
-- The tools find the journal where name resolution looks for it.
ALTER ROLE :"tools" SET search_path = :"owner";
