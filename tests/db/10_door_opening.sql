-- Opening the door: wrong pairs are counted per check-in ID and per client, and after
-- ten failures in a minute the door stays shut for that client, even for the right pair.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');
select tests.make_org('b');

-- as the gateway passes the client: the first address of x-forwarded-for
create function pg_temp.open_from(p_client text, p_id text, p_pin text) returns jsonb
language plpgsql as $$
begin
  perform tests.as_anon();
  perform set_config('request.headers', json_build_object('x-forwarded-for', p_client || ', 10.0.0.1')::text, true);
  perform set_config('response.status', '', true);
  return public.open_checkin(p_id, p_pin);
end
$$;

create temporary table answers (description text, answer jsonb, status text);
grant select, insert on answers to anon;

-- ten clients each guess one wrong PIN for A's running event
select is(pg_temp.open_from('198.51.100.' || i, tests.fx('a_running_checkin_id'), 'x' || i),
  '{"error": "not_found"}'::jsonb, 'wrong PIN ' || i || ' is not found')
from generate_series(1, 10) i;

select tests.as_admin();
select columns_are('private', 'checkin_failures', array['checkin_id', 'client_key', 'failed_at'],
  'a failure keeps the check-in ID, the client and the time, never the PIN');
select results_eq(format($$select count(*), count(distinct client_key) from private.checkin_failures where checkin_id = %L$$,
    tests.fx('a_running_checkin_id')),
  $$values (10::bigint, 10::bigint)$$, 'each failure is recorded with its client');

insert into answers
  select 'the right pair for a throttled ID', pg_temp.open_from('192.0.2.1', tests.fx('a_running_checkin_id'), tests.fx('a_running_checkin_pin')),
    current_setting('response.status', true);
insert into answers
  select 'the right pair for another ID', pg_temp.open_from('192.0.2.1', tests.fx('b_running_checkin_id'), tests.fx('b_running_checkin_pin')),
    current_setting('response.status', true);

-- one client guesses ten IDs
select is(pg_temp.open_from('203.0.113.5', 'GUESS' || i, '0000'), '{"error": "not_found"}'::jsonb,
  'guessed ID ' || i || ' is not found')
from generate_series(0, 9) i;
insert into answers
  select 'the right pair from a throttled client', pg_temp.open_from('203.0.113.5', tests.fx('b_running_checkin_id'), tests.fx('b_running_checkin_pin')),
    current_setting('response.status', true);
insert into answers
  select 'the right pair from another client', pg_temp.open_from('203.0.113.6', tests.fx('b_running_checkin_id'), tests.fx('b_running_checkin_pin')),
    current_setting('response.status', true);

select tests.as_admin();
create temporary table expected (description text, answer jsonb, status text);
insert into expected values
  ('the right pair for a throttled ID', jsonb_build_object('id', tests.id('a_running')), ''),
  ('the right pair for another ID', jsonb_build_object('id', tests.id('b_running')), ''),
  ('the right pair from a throttled client', '{"error": "too_many_attempts"}', '429'),
  ('the right pair from another client', jsonb_build_object('id', tests.id('b_running')), '');
select results_eq(
  $$select description, case when answer ? 'key' then jsonb_build_object('id', answer -> 'id') else answer end, status
    from answers order by description$$,
  'select * from expected order by description',
  'ten failures in a minute shut the door for that client, with HTTP status 429, not for other clients');
select is((select count(*) from private.checkin_failures where client_key = '192.0.2.1'), 0::bigint,
  'a refused try is not counted as another failure');

-- failures count for a minute and are kept for a day
update private.checkin_failures set failed_at = failed_at - interval '2 minutes';
insert into private.checkin_failures (checkin_id, client_key, failed_at)
values ('OLD123', 'local', now() - interval '25 hours');
select ok(pg_temp.open_from('192.0.2.1', tests.fx('a_running_checkin_id'), tests.fx('a_running_checkin_pin')) ? 'key',
  'after a minute the right pair opens the door again');
select tests.as_admin();
select is((select count(*) from private.checkin_failures where checkin_id = 'OLD123'), 0::bigint,
  'the door cleans up failures older than a day');

-- keys of finished events are cleaned up too
update events set status = 'finished', is_active = false, finished_at = now() where id = tests.id('b_running');
select ok(pg_temp.open_from('192.0.2.1', tests.fx('a_running_checkin_id'), tests.fx('a_running_checkin_pin')) ? 'key',
  'the door opens once more');
select tests.as_admin();
select is((select count(*) from private.door_keys where event_id = tests.id('b_running')), 0::bigint,
  'the keys of a finished event are gone');

select tests.as_user(tests.id('a_user'));
select throws_ok(format('select open_checkin(%L, %L)', tests.fx('a_running_checkin_id'), tests.fx('a_running_checkin_pin')),
  '42501', null, 'only the anonymous door opens a door');

select tests.as_admin();
select * from finish();
rollback;
