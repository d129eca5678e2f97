-- New access codes leave out the characters that are confused when a code is read off a
-- screen and typed in (I/1, O/0, S/5, B/8); codes drawn before keep opening the door.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');

create temporary table drawn (length integer, code text);
grant select, insert on drawn to authenticated;

select tests.as_user(tests.id('a_user'));
insert into drawn select 6, generate_event_code(6) from generate_series(1, 600);
insert into drawn select 4, generate_event_code(4) from generate_series(1, 600);

select tests.as_admin();
select is((select count(*) from drawn where code ~ '[IO01S5B8]'), 0::bigint,
  'no drawn code holds I, O, 0, 1, S, 5, B or 8');
select is((select count(*) from drawn where char_length(code) <> length), 0::bigint,
  'every drawn code has the length asked for');
select is((select count(*) from drawn where code !~ '^[234679ACDEFGHJKLMNPQRTUVWXYZ]+$'), 0::bigint,
  'codes hold only digits and capitals of the alphabet');
-- 6,000 characters leave a character of 28 out with a chance far below 1e-40
select set_eq($$select distinct regexp_split_to_table(code, '') from drawn$$,
  $$select regexp_split_to_table('234679ACDEFGHJKLMNPQRTUVWXYZ', '')$$,
  'codes draw on every character of the alphabet');
select cmp_ok((select count(distinct code) from drawn where length = 6), '>', 595::bigint,
  'six-character codes do not repeat');

-- the codes a new event gets from the server
select tests.as_user(tests.id('a_user'));
insert into events (organization_id, name, event_date)
  select tests.id('a_org'), 'Neu ' || i, '2026-05-01 19:00' from generate_series(1, 40) i;
select tests.as_admin();
select is((select count(*) from events
    where organization_id = tests.id('a_org') and name like 'Neu %'
      and event_code ~ '^[234679ACDEFGHJKLMNPQRTUVWXYZ]{6}$' and board_id ~ '^[234679ACDEFGHJKLMNPQRTUVWXYZ]{6}$'
      and board_pin ~ '^[234679ACDEFGHJKLMNPQRTUVWXYZ]{4}$'
      and checkin_id ~ '^[234679ACDEFGHJKLMNPQRTUVWXYZ]{6}$' and checkin_pin ~ '^[234679ACDEFGHJKLMNPQRTUVWXYZ]{4}$'),
  40::bigint, 'a new event gets all five codes from the alphabet');

-- a running meeting whose codes were drawn from the old alphabet
update events set checkin_id = 'O0I1S5', checkin_pin = 'B8Z2', board_id = 'SB1O08', board_pin = 'I5O0'
  where id = tests.id('a_running');
select tests.as_anon();
select is((public.open_checkin('O0I1S5', 'B8Z2')::jsonb ->> 'id')::uuid, tests.id('a_running'),
  'the door still opens with a check-in pair of the old alphabet');
select is(public.board_figures('SB1O08', 'I5O0')::jsonb ->> 'name', 'a running',
  'the hall display still opens with a board pair of the old alphabet');

select tests.as_admin();
select * from finish();
rollback;
