-- The local cluster and its platform roles, as the gateway relies on them.
begin;
set local search_path = tap, public;
select no_plan();

select is(current_setting('listen_addresses'), '127.0.0.1', 'the server listens on loopback only');
select is(current_setting('password_encryption'), 'scram-sha-256', 'passwords are stored as SCRAM');
select is((select count(*) from pg_hba_file_rules where auth_method <> 'scram-sha-256' or error is not null),
  0::bigint, 'every connection authenticates with scram-sha-256');
select is((select count(*) from pg_hba_file_rules where type = 'host' and address <> '127.0.0.1'),
  0::bigint, 'network connections come from loopback only');
select is(pg_encoding_to_char(encoding), 'UTF8', 'the database is UTF8')
from pg_database where datname = current_database();

select results_eq($$select x from (values ('Zimmer'), ('Özdemir'), ('Abel'), ('Ärger'), ('Ober')) v(x) order by x$$,
  $$values ('Abel'), ('Ärger'), ('Ober'), ('Özdemir'), ('Zimmer')$$,
  'names sort the German way, umlauts with their base letter');
select is(current_setting('timezone'), 'UTC', 'times are exchanged in UTC, as on a hosted project');

select results_eq(
  $$select rolname::text collate "default", rolcanlogin, rolinherit, rolbypassrls from pg_roles
    where rolname in ('anon', 'authenticated', 'service_role', 'authenticator', 'tessaro_auth_admin')
    order by rolname$$,
  $$values ('anon', false, false, false), ('authenticated', false, false, false),
           ('authenticator', true, false, false), ('service_role', false, false, true),
           ('tessaro_auth_admin', false, false, false)$$,
  'API roles cannot log in; the authenticator logs in and inherits nothing');
select ok(pg_has_role('authenticator', r, 'member'), 'the authenticator may switch to ' || r)
from unnest(array['anon', 'authenticated', 'service_role', 'tessaro_auth_admin']) r;
select ok(not pg_has_role('authenticator', 'tessaro_admin', 'member'), 'the authenticator cannot become the administrator');

select ok(has_table_privilege('tessaro_auth_admin', 'auth.' || t, 'select, insert, update, delete'),
  'the Auth role maintains auth.' || t)
from unnest(array['users', 'sessions', 'refresh_tokens']) t;
select ok(not has_table_privilege(r, 'auth.users', 'select'), r || ' cannot read auth.users')
from unnest(array['anon', 'authenticated']) r;
select ok(not has_schema_privilege(r, 'tessaro_migrations', 'usage'), r || ' cannot see the migration records')
from unnest(array['anon', 'authenticated', 'authenticator']) r;
select ok(not has_table_privilege('tessaro_auth_admin', 'public.members', 'select'),
  'the Auth role has no rights on the register');

select is(auth.uid(), null, 'nobody is signed in without claims');
\o /dev/null
select set_config('request.jwt.claims', '{"sub": "6f1c5a9e-3d2b-4c1a-9e8f-7a6b5c4d3e2f", "role": "authenticated", "email": "x@test.example"}', true);
\o
select results_eq($$select auth.uid(), auth.role(), auth.jwt() ->> 'email'$$,
  $$values ('6f1c5a9e-3d2b-4c1a-9e8f-7a6b5c4d3e2f'::uuid, 'authenticated', 'x@test.example')$$,
  'auth.uid(), auth.role() and auth.jwt() read the request''s claims');
\o /dev/null
select set_config('request.jwt.claims', '', true);
\o
select is(auth.role(), null, 'empty claims mean nobody');

select * from finish();
rollback;
