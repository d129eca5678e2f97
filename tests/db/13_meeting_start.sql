-- Starting a planned meeting: the door from the lead time on, the office at any time, and
-- never a second running meeting of one organization.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');
select tests.make_org('b');

create function pg_temp.berlin_in(p_minutes integer) returns timestamp
language sql as $$
  select date_trunc('minute', (now() + make_interval(mins => p_minutes)) at time zone 'Europe/Berlin')
$$;

create function pg_temp.door(p_event text, p_pin text default null) returns jsonb
language plpgsql as $$
begin
  perform tests.as_anon();
  return public.open_checkin(tests.fx(p_event || '_checkin_id'),
    coalesce(p_pin, tests.fx(p_event || '_checkin_pin')));
end
$$;

create function pg_temp.status_of(p_event text) returns text
language sql security definer as $$ select status from public.events where id = tests.id(p_event) $$;

-- the decision itself, in winter (UTC+1) and summer (UTC+2)
create temporary table lead_cases (description text, event_date timestamp, lead integer,
  now timestamptz, opens boolean);
insert into lead_cases values
  ('winter, before the lead time', '2026-01-15 19:00', 60, '2026-01-15 16:59:59+00', false),
  ('winter, at the lead time', '2026-01-15 19:00', 60, '2026-01-15 17:00:00+00', true),
  ('winter, inside the lead time', '2026-01-15 19:00', 60, '2026-01-15 17:30:00+00', true),
  ('winter, after the start', '2026-01-15 19:00', 60, '2026-01-16 09:00:00+00', true),
  ('summer, before the lead time', '2026-07-15 19:00', 60, '2026-07-15 15:59:59+00', false),
  ('summer, at the lead time', '2026-07-15 19:00', 60, '2026-07-15 16:00:00+00', true),
  ('summer, inside the lead time a fixed winter offset would refuse', '2026-07-15 19:00', 60, '2026-07-15 16:59:00+00', true),
  ('no lead time, a minute before the start', '2026-07-15 19:00', 0, '2026-07-15 16:59:00+00', false),
  ('no lead time, at the start', '2026-07-15 19:00', 0, '2026-07-15 17:00:00+00', true),
  ('lead time across the change to summer time', '2026-03-29 03:30', 60, '2026-03-29 00:30:00+00', true),
  ('lead time across the change to summer time, too early', '2026-03-29 03:30', 60, '2026-03-29 00:29:00+00', false);
select is(private.door_opens_for(event_date, lead, now), opens, description) from lead_cases;

select is((select checkin_lead_minutes from organizations where id = tests.id('a_org')), 60,
  'an organization opens its door 60 minutes before a meeting unless it says otherwise');

-- B: nothing runs; its planned meeting is due in 30 minutes
update events set status = 'finished', is_active = false, finished_at = now()
where id = tests.id('b_running');
update events set event_date = pg_temp.berlin_in(30) where id = tests.id('b_planned');
create temporary table answers (answer jsonb);
grant select, insert on answers to anon;
insert into answers select pg_temp.door('b_planned');
select tests.as_admin();
select ok((select answer ? 'key' and answer ->> 'id' = tests.fx('b_planned') from answers),
  'the door opens a planned meeting inside its lead time and gets a door key');
select is(pg_temp.status_of('b_planned'), 'running', 'the meeting runs from then on');
select is((select is_active from events where id = tests.id('b_planned')), true,
  'a running meeting is active');
select tests.as_anon();
select set_config('request.headers',
  json_build_object('x-checkin-key', (select answer ->> 'key' from answers))::text, true);
select is((select count(*) from events), 1::bigint, 'the key opens the started meeting at the door');
select ok(pg_temp.door('b_planned') ? 'key', 'a second door opens the running meeting as well');
select tests.as_admin();
select is(pg_temp.status_of('b_planned'), 'running', 'and the meeting is started only once');

-- B again: a meeting two hours ahead, and a shorter lead time
select tests.add_event('b', 'later', 'planned');
update events set event_date = pg_temp.berlin_in(120) where id = tests.id('b_later');
update events set status = 'finished', is_active = false, finished_at = now()
where id = tests.id('b_planned');
select is(pg_temp.door('b_later') - 'event_date',
  jsonb_build_object('error', 'too_early', 'name', 'b later', 'lead_minutes', 60),
  'two hours ahead the door says the meeting is not open yet, and names it');
select tests.as_admin();
select is(pg_temp.status_of('b_later'), 'planned', 'too early starts nothing');
select is((select count(*) from private.checkin_failures where checkin_id = tests.fx('b_later_checkin_id')),
  0::bigint, 'a right pair that is too early is no failed guess');
update organizations set checkin_lead_minutes = 150 where id = tests.id('b_org');
select ok(pg_temp.door('b_later') ? 'key', 'with a lead time of 150 minutes the same door opens');

-- A: its meeting runs; the planned one is due
select is(pg_temp.door('a_planned'),
  jsonb_build_object('error', 'other_running', 'running_name', 'a running'),
  'while another meeting runs the door names it and starts nothing');
select tests.as_admin();
select is(pg_temp.status_of('a_planned'), 'planned', 'the planned meeting stays planned');

select is(pg_temp.door('a_planned', 'XXXX'), '{"error": "not_found"}'::jsonb,
  'a wrong PIN of a planned meeting opens nothing');
select tests.as_admin();
select is((select count(*) from private.checkin_failures where checkin_id = tests.fx('a_planned_checkin_id')),
  1::bigint, 'and counts as a failed guess');
select is(pg_temp.door('a_finished'), '{"error": "not_found"}'::jsonb,
  'the right pair of a finished meeting opens nothing');
select tests.as_admin();
select is(pg_temp.status_of('a_finished'), 'finished', 'a finished meeting is never started again');

-- the office starts a meeting now
select tests.as_user(tests.id('a_user'));
select is(public.start_event(tests.id('a_planned'))::jsonb,
  jsonb_build_object('error', 'other_running', 'running_name', 'a running'),
  'the office cannot start a second meeting either, and learns which one runs');
select is(public.start_event(tests.id('a_finished'))::jsonb, '{"error": "not_planned"}'::jsonb,
  'the office cannot start a finished meeting');
select tests.as_admin();
update events set status = 'finished', is_active = false, finished_at = now()
where id = tests.id('a_running');
update events set event_date = pg_temp.berlin_in(600) where id = tests.id('a_planned');
select tests.as_user(tests.id('a_user'));
select is(public.start_event(tests.id('a_planned'))::jsonb, '{"status": "running"}'::jsonb,
  'the office starts a planned meeting ahead of its time');
select is(public.start_event(tests.id('a_planned'))::jsonb, '{"status": "running"}'::jsonb,
  'starting a meeting that already runs changes nothing');
select tests.as_admin();
select is(pg_temp.status_of('a_planned'), 'running', 'the meeting runs');

select tests.as_user(tests.id('b_user'));
select throws_ok(format('select public.start_event(%L)', tests.id('a_finished')), '42501', null,
  'nobody starts a meeting of another organization');
select tests.as_anon();
select throws_ok(format('select public.start_event(%L)', tests.id('a_planned')), '42501', null,
  'the door cannot start a meeting by its id');

select * from finish();
rollback;
