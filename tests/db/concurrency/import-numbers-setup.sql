-- Kept (committed) for the parallel office sessions of the import: organization I.
\set ON_ERROR_STOP on
set client_min_messages = warning;
begin;
select tests.make_org('i');
commit;
