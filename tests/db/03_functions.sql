-- The three server functions, called as the office user of organization A.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');
select tests.make_org('b');
select tests.as_user(tests.id('a_user'));

-- toggle_checkin_by_member_number

create temporary table toggles (n integer, result json);
grant all on toggles to authenticated, anon;
insert into toggles select 1, toggle_checkin_by_member_number(tests.id('a_running'), 'A-1');
insert into toggles select 2, toggle_checkin_by_member_number(tests.id('a_running'), 'A-1');
insert into toggles select 3, toggle_checkin_by_member_number(tests.id('a_running'), 'A-1');

select results_eq(
  $$ select result->>'action', (result->>'success')::boolean, result->>'first_name', result->>'last_name'
     from toggles order by n $$,
  $$ values ('in', true, 'Erika', 'EinsA'), ('out', true, 'Erika', 'EinsA'), ('in', true, 'Erika', 'EinsA') $$,
  'three toggles give in, out, in with the member''s name');
select results_eq(
  $$ select is_present, checked_out_at is null from checkins
     where event_id = tests.id('a_running') and member_id = tests.id('a_m1') $$,
  $$ values (true, true) $$,
  'after in, out, in the member has a single row, present, without a stale check-out time');

select is(toggle_checkin_by_member_number(tests.id('a_running'), 'A-2')::jsonb,
  '{"success": true, "first_name": "Zora", "last_name": "ZweiA", "action": "out"}'::jsonb,
  'a present member is checked out');
select ok((select not is_present and checked_out_at is not null and checked_out_at >= checked_in_at
           from checkins where event_id = tests.id('a_running') and member_id = tests.id('a_m2')),
  'check-out keeps the row and records the time');

select is(toggle_checkin_by_member_number(tests.id('a_running'), 'A-P')->>'action', 'in',
  'a provisional member can be checked in by number');

create temporary table refusals (description text, event_key text, member_number text, error text);
insert into refusals values
  ('unknown member number', 'a_running', 'A-404', 'member_not_found'),
  ('number of a member of another organization', 'a_running', 'B-1', 'member_not_found'),
  ('number differing in case', 'a_running', 'a-1', 'member_not_found'),
  ('no number', 'a_running', null, 'member_not_found'),
  ('planned event', 'a_planned', 'A-1', 'Das Event läuft nicht.'),
  ('finished event', 'a_finished', 'A-1', 'Das Event läuft nicht.'),
  ('inactive member', 'a_running', 'A-9', 'Das Mitglied ist inaktiv.'),
  ('event of another organization', 'b_running', 'B-1', 'event_not_found');

select tests.as_admin();
create temporary table rows_before as select * from checkins;
select tests.as_user(tests.id('a_user'));

select is(toggle_checkin_by_member_number(tests.id(event_key), member_number)::jsonb,
  jsonb_build_object('success', false, 'error', error), 'refused: ' || description)
from refusals order by description;
select is(toggle_checkin_by_member_number(gen_random_uuid(), 'A-1')::jsonb,
  '{"success": false, "error": "event_not_found"}'::jsonb, 'refused: unknown event');

select tests.as_admin();
select set_eq('select * from checkins', 'select * from rows_before', 'refused toggles change nothing');

-- generate_event_code

select tests.as_user(tests.id('a_user'));
select ok(bool_and(generate_event_code(6) ~ '^[0-9A-Z]{6}$'), 'six-character codes are digits and capitals')
from generate_series(1, 300);
select ok(bool_and(generate_event_code(4) ~ '^[0-9A-Z]{4}$'), 'four-character codes are digits and capitals')
from generate_series(1, 300);
select ok(count(distinct c) > 295, 'codes do not repeat')
from (select generate_event_code(6) c from generate_series(1, 300)) x;
select ok(bool_or(c ~ '[A-Z]') and bool_or(c ~ '[0-9]') and bool_or(c ~ 'Z') and bool_or(c ~ '9'),
  'codes draw from the whole alphabet')
from (select generate_event_code(6) c from generate_series(1, 300)) x;
select throws_ok($$select generate_event_code(5)$$, '22023', null, 'length 5 is refused');
select throws_ok($$select generate_event_code(null)$$, '22023', null, 'missing length is refused');

-- generate_member_number

select tests.as_admin();
insert into members (organization_id, first_name, last_name, member_number)
values (tests.id('a_org'), 'Ilse', 'Import', '1002');
select tests.as_user(tests.id('a_user'));
create temporary table numbers (n integer generated always as identity, member_number text);
grant all on numbers to authenticated, anon;
insert into numbers (member_number) select generate_member_number(tests.id('a_org')) from generate_series(1, 5);
select results_eq('select member_number from numbers order by n',
  $$ values ('1001'), ('1003'), ('1004'), ('1005'), ('1006') $$,
  'member numbers count up and skip numbers already in use');
select throws_ok(format('select generate_member_number(%L)', tests.id('b_org')), '42501', null,
  'a number for another organization is refused');
select throws_ok('select generate_member_number(null)', '42501', null, 'a number without organization is refused');
select tests.as_user(tests.id('b_user'));
select is(generate_member_number(tests.id('b_org')), '1001', 'each organization counts on its own');

select * from finish();
rollback;
