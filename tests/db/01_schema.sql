-- Tables, columns, keys and what deleting a row takes with it.
begin;
set local search_path = tap, public;
select no_plan();

create temporary table expected_columns (tbl text, col text, typ text, not_null boolean, dflt text);
insert into expected_columns values
  ('organizations', 'id', 'uuid', true, 'gen_random_uuid()'),
  ('organizations', 'name', 'text', true, null),
  ('organizations', 'slug', 'text', true, null),
  ('organizations', 'theme_color', 'text', false, null),
  ('organizations', 'industry', 'text', true, null),
  ('organizations', 'industry_party', 'text', false, null),
  ('organizations', 'industry_party_other', 'text', false, null),
  ('organizations', 'is_landesverband', 'boolean', true, 'false'),
  ('organizations', 'contact_bundesland', 'text', false, null),
  ('organizations', 'contact_salutation', 'text', true, null),
  ('organizations', 'contact_last_name', 'text', true, null),
  ('organizations', 'contact_email', 'text', true, null),
  ('organizations', 'contact_plz', 'text', true, null),
  ('organizations', 'contact_city', 'text', true, null),
  ('organizations', 'created_by', 'uuid', false, 'auth.uid()'),
  ('organization_members', 'organization_id', 'uuid', true, null),
  ('organization_members', 'user_id', 'uuid', true, null),
  ('organization_members', 'role', 'text', true, 'board'),
  ('members', 'id', 'uuid', true, 'gen_random_uuid()'),
  ('members', 'organization_id', 'uuid', true, null),
  ('members', 'first_name', 'text', true, null),
  ('members', 'last_name', 'text', true, null),
  ('members', 'email', 'text', false, null),
  ('members', 'member_number', 'text', false, null),
  ('members', 'category_id', 'uuid', false, null),
  ('members', 'is_active', 'boolean', true, 'true'),
  ('members', 'is_confirmed', 'boolean', true, 'true'),
  ('members', 'nfc_uid', 'text', false, null),
  ('members', 'created_at', 'timestamp with time zone', true, 'now()'),
  ('member_categories', 'id', 'uuid', true, 'gen_random_uuid()'),
  ('member_categories', 'organization_id', 'uuid', true, null),
  ('member_categories', 'name', 'text', true, null),
  ('member_categories', 'voting_right_type', 'text', true, 'full'),
  ('member_categories', 'voting_weight', 'numeric', true, '1'),
  ('member_categories', 'color', 'text', true, '#2563EB'),
  ('events', 'id', 'uuid', true, 'gen_random_uuid()'),
  ('events', 'organization_id', 'uuid', true, null),
  ('events', 'name', 'text', true, null),
  ('events', 'description', 'text', false, null),
  ('events', 'location', 'text', false, null),
  ('events', 'event_date', 'timestamp without time zone', true, null),
  ('events', 'quorum_percentage', 'integer', true, '50'),
  ('events', 'quorum_plus_one', 'boolean', true, 'false'),
  ('events', 'member_count', 'integer', true, '0'),
  ('events', 'status', 'text', true, 'planned'),
  ('events', 'is_active', 'boolean', true, 'false'),
  ('events', 'event_code', 'text', true, null),
  ('events', 'board_id', 'text', true, null),
  ('events', 'board_pin', 'text', true, null),
  ('events', 'checkin_id', 'text', true, null),
  ('events', 'checkin_pin', 'text', true, null),
  ('events', 'finished_at', 'timestamp with time zone', false, null),
  ('events', 'delete_at', 'timestamp with time zone', false, null),
  ('checkins', 'event_id', 'uuid', true, null),
  ('checkins', 'member_id', 'uuid', true, null),
  ('checkins', 'is_present', 'boolean', true, 'true'),
  ('checkins', 'checked_in_at', 'timestamp with time zone', true, 'now()'),
  ('checkins', 'checked_out_at', 'timestamp with time zone', false, null);

select tables_are('public',
  array['organizations', 'organization_members', 'members', 'member_categories', 'events', 'checkins',
    'checkin_ledger', 'quorum_findings', 'organization_invitations'],
  'exactly the register, meeting and presence tables and the invitations are exposed');

select col_type_is('public', tbl, col, typ, format('%s.%s is %s', tbl, col, typ))
from expected_columns;

select case when not_null then col_not_null('public', tbl, col, format('%s.%s is not null', tbl, col))
            else col_is_null('public', tbl, col, format('%s.%s may be null', tbl, col)) end
from expected_columns;

select col_default_is('public', tbl, col, dflt, format('%s.%s defaults to %s', tbl, col, dflt))
from expected_columns where dflt is not null;

select col_is_pk('public', t, 'id', t || ' has a uuid primary key')
from unnest(array['organizations', 'organization_members', 'members', 'member_categories',
  'events', 'checkins']) t;

select results_eq(
  $$ select c.conrelid::regclass::text collate "default", a.attname::text collate "default",
            c.confrelid::regclass::text collate "default", c.confdeltype::text collate "default"
     from pg_constraint c
     join pg_attribute a on a.attrelid = c.conrelid and a.attnum = c.conkey[1]
     where c.contype = 'f' and c.connamespace = 'public'::regnamespace
     order by 1, 2 $$,
  $$ values ('checkin_ledger', 'event_id', 'events', 'c'),
            ('checkins', 'event_id', 'events', 'c'),
            ('checkins', 'member_id', 'members', 'c'),
            ('events', 'organization_id', 'organizations', 'c'),
            ('member_categories', 'organization_id', 'organizations', 'c'),
            ('members', 'category_id', 'member_categories', 'n'),
            ('members', 'organization_id', 'organizations', 'c'),
            ('organization_invitations', 'organization_id', 'organizations', 'c'),
            ('organization_members', 'organization_id', 'organizations', 'c'),
            ('organization_members', 'user_id', 'auth.users', 'c'),
            ('quorum_findings', 'event_id', 'events', 'c') $$,
  'foreign keys: organization cascades, category sets null, event and member cascade to check-ins, the presence history goes with its event only');

select col_is_unique('public', 'checkins', array['event_id', 'member_id'], 'one check-in row per event and member');
select col_is_unique('public', 'members', array['organization_id', 'member_number'], 'member numbers unique per organization');

select ok(bool_and(c.relrowsecurity), 'row-level security is on for every table')
from pg_class c
where c.relnamespace = 'public'::regnamespace and c.relkind = 'r';

-- deleting
select tests.make_org('a');
select tests.make_org('b');

delete from public.member_categories where id = tests.id('a_cat_full');
select is((select category_id from public.members where id = tests.id('a_m1')), null::uuid,
  'deleting a category leaves its members without category');
select is((select count(*) from public.members where id = tests.id('a_m1')), 1::bigint,
  'deleting a category keeps its members');

delete from public.members where id = tests.id('a_m1');
select is((select count(*) from public.checkins where member_id = tests.id('a_m1')), 0::bigint,
  'deleting a member removes its check-ins');

delete from public.events where id = tests.id('a_running');
select is((select count(*) from public.checkins where event_id = tests.id('a_running')), 0::bigint,
  'deleting an event removes its check-ins');

delete from public.organizations where id = tests.id('a_org');
select is(
  (select count(*) from public.organization_members where organization_id = tests.id('a_org'))
  + (select count(*) from public.members where organization_id = tests.id('a_org'))
  + (select count(*) from public.member_categories where organization_id = tests.id('a_org'))
  + (select count(*) from public.events where organization_id = tests.id('a_org'))
  + (select count(*) from public.checkins c where c.event_id in
       (tests.id('a_running'), tests.id('a_planned'), tests.id('a_finished'))),
  0::bigint, 'deleting an organization removes all its rows');
select is((select count(*) from auth.users where id = tests.id('a_user')), 1::bigint,
  'deleting an organization keeps its users'' accounts');
select is(
  (select count(*) from public.members where organization_id = tests.id('b_org'))
  + (select count(*) from public.checkins where event_id = tests.id('b_running')),
  5::bigint, 'deleting one organization leaves the others alone');

select * from finish();
rollback;
