-- The door's journal sent later: who may send it, order and marks, sending twice, two doors
-- with the same member, refused movements and a meeting finished meanwhile.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');
select tests.make_org('b');
select tests.add_member('a_m3', tests.id('a_org'), 'Dora', 'DreiA', 'A-3',
  tests.id('a_cat_full'), true, true);

-- A movement as the door's journal holds it, at `seconds` after the start of this test.
create function pg_temp.mv(p_id text, p_number text, p_direction text, p_seconds int,
  p_source text default 'card', p_door text default 'Eingang Nord') returns jsonb
language sql stable as $$
  select jsonb_build_object('id', p_id, 'member_number', p_number, 'direction', p_direction,
    'at', to_char((now() + make_interval(secs => p_seconds)) at time zone 'UTC',
      'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'),
    'source', p_source, 'door', p_door)
$$;
grant execute on function pg_temp.mv(text, text, text, int, text, text) to anon, authenticated;

create function pg_temp.ledger(p_member text) returns table (direction text, source text,
  effect text, sent boolean, device_name text)
language sql stable as $$
  select l.direction, l.source, l.effect, l.sent_at is not null, l.device_name
  from checkin_ledger l
  where l.event_id = tests.id('a_running') and l.member_number = p_member
  order by l.at, l.id
$$;

-- 1. Only a door of this very meeting sends; everybody else meets "no such meeting".
select tests.as_anon();
select is(sync_door_movements(tests.id('a_running'), '[]') ->> 'error', 'event_not_found',
  'a caller without a door key sends nothing');
select tests.as_anon();
select set_config('request.headers', '{"x-checkin-key": "00ff00ff00ff00ff"}', true);
select is(sync_door_movements(tests.id('a_running'), '[]') ->> 'error', 'event_not_found',
  'a forged door key sends nothing');
select tests.as_kiosk_of('b_running');
select is(sync_door_movements(tests.id('a_running'),
    jsonb_build_array(pg_temp.mv('10000000-0000-4000-8000-000000000001', 'A-1', 'in', 1))) ->> 'error',
  'event_not_found', 'the door of another organization''s meeting cannot send into it');
select tests.as_user(tests.id('a_user'));
select throws_ok(format($$select sync_door_movements(%L, '[]')$$, tests.id('a_running')), '42501',
  null, 'the office does not send door movements');

-- 2. One call: applied in time order whatever order it came in, each marked.
select tests.as_kiosk_of('a_running');
select ok(door_clock() is not null, 'the door learns the server''s time');
select results_eq(
  $$select r ->> 'id', r ->> 'status' from json_array_elements(sync_door_movements(
      tests.id('a_running'), jsonb_build_array(
        pg_temp.mv('20000000-0000-4000-8000-000000000003', 'A-1', 'out', 30),
        pg_temp.mv('20000000-0000-4000-8000-000000000001', 'A-1', 'in', 10),
        pg_temp.mv('20000000-0000-4000-8000-000000000002', 'A-1', 'in', 20, 'hand', 'Eingang Süd'),
        pg_temp.mv('20000000-0000-4000-8000-000000000004', 'A-3', 'in', 40))) -> 'results') r$$,
  $$values ('20000000-0000-4000-8000-000000000001', 'applied'),
           ('20000000-0000-4000-8000-000000000002', 'unchanged'),
           ('20000000-0000-4000-8000-000000000003', 'applied'),
           ('20000000-0000-4000-8000-000000000004', 'applied')$$,
  'movements are applied in time order; one that changes nothing says so');
select tests.as_admin();
select results_eq($$select * from pg_temp.ledger('A-1')$$,
  $$values ('in', 'card', 'applied', true, 'Eingang Nord'),
           ('in', 'hand', 'unchanged', true, 'Eingang Süd'),
           ('out', 'card', 'applied', true, 'Eingang Nord')$$,
  'the ledger keeps each movement at the door''s time, marked as sent later');
select results_eq(
  $$select c.is_present, c.checked_out_at = now() + interval '30 seconds'
    from checkins c where c.event_id = tests.id('a_running') and c.member_id = tests.id('a_m1')$$,
  $$values (false, true)$$, 'the check-in row follows the latest movement and its time');
select results_eq(
  $$select c.is_present, c.checked_in_at = now() + interval '40 seconds'
    from checkins c where c.event_id = tests.id('a_running') and c.member_id = tests.id('a_m3')$$,
  $$values (true, true)$$, 'a check-in sent later starts the stay at the door''s time');
select is((private.figures_at((select e from events e where e.id = tests.id('a_running')),
    now() + interval '15 seconds') ->> 'present')::int, 1,
  'who was present when follows the door''s times');

-- 3. Sending the same journal again changes nothing.
select tests.as_kiosk_of('a_running');
select results_eq(
  $$select distinct r ->> 'status' from json_array_elements(sync_door_movements(
      tests.id('a_running'), jsonb_build_array(
        pg_temp.mv('20000000-0000-4000-8000-000000000001', 'A-1', 'in', 10),
        pg_temp.mv('20000000-0000-4000-8000-000000000003', 'A-1', 'out', 30),
        pg_temp.mv('20000000-0000-4000-8000-000000000004', 'A-3', 'in', 40))) -> 'results') r$$,
  $$values ('duplicate')$$, 'a movement sent twice is answered as a duplicate');
select tests.as_admin();
select is((select count(*) from checkin_ledger where event_id = tests.id('a_running')), 4::bigint,
  'and the ledger holds each movement once');

-- 4. Two doors offline with the same member: whichever sends first, presence comes out the
-- same. Door Nord: in at 150 s, out at 300 s; door Süd: in at 200 s. A-4 has Nord send
-- first, A-5 Süd.
select tests.add_member('a_m4', tests.id('a_org'), 'Vera', 'VierA', 'A-4', tests.id('a_cat_full'),
  true, true);
select tests.add_member('a_m5', tests.id('a_org'), 'Fritz', 'FünfA', 'A-5', tests.id('a_cat_full'),
  true, true);
create function pg_temp.two_doors(p_number text, p_north_first boolean) returns void
language plpgsql as $$
declare
  v_prefix text := case when p_north_first then '6' else '7' end || '0000000-0000-4000-8000-00000000000';
  v_north jsonb := jsonb_build_array(
    pg_temp.mv(v_prefix || '1', p_number, 'in', 150, 'card', 'Nord'),
    pg_temp.mv(v_prefix || '2', p_number, 'out', 300, 'card', 'Nord'));
  v_south jsonb := jsonb_build_array(pg_temp.mv(v_prefix || '3', p_number, 'in', 200, 'hand', 'Süd'));
begin
  perform tests.as_kiosk_of('a_running');
  if p_north_first then
    perform sync_door_movements(tests.id('a_running'), v_north);
    perform sync_door_movements(tests.id('a_running'), v_south);
  else
    perform sync_door_movements(tests.id('a_running'), v_south);
    perform sync_door_movements(tests.id('a_running'), v_north);
  end if;
  perform tests.as_admin();
end
$$;
create function pg_temp.presence(p_member text) returns table (at_160 boolean, at_250 boolean,
  at_350 boolean, now_present boolean)
language sql stable as $$
  select private.ledger_present_at(tests.id('a_running'), tests.id(p_member), now() + interval '160 s'),
    private.ledger_present_at(tests.id('a_running'), tests.id(p_member), now() + interval '250 s'),
    private.ledger_present_at(tests.id('a_running'), tests.id(p_member), now() + interval '350 s'),
    (select c.is_present from checkins c
     where c.event_id = tests.id('a_running') and c.member_id = tests.id(p_member))
$$;
select pg_temp.two_doors('A-4', true);
select pg_temp.two_doors('A-5', false);
select results_eq($$select direction, source, effect from checkin_ledger
    where event_id = tests.id('a_running') and member_number = 'A-4' order by at, id$$,
  $$values ('in', 'card', 'applied'), ('in', 'hand', 'unchanged'), ('out', 'card', 'applied')$$,
  'two doors: a check-in of a member already in stays a check-in, marked unchanged');
select results_eq($$select * from pg_temp.presence('a_m4')$$, $$values (true, true, false, false)$$,
  'two doors: present from the first check-in to the check-out');
select results_eq($$select * from pg_temp.presence('a_m5')$$, $$select * from pg_temp.presence('a_m4')$$,
  'two doors: the same presence whichever door sends first');

-- 5. Movements that cannot apply are refused one by one; the rest go through.
select tests.as_kiosk_of('a_running');
select results_eq(
  $$select r ->> 'status', r ->> 'reason' from json_array_elements(sync_door_movements(
      tests.id('a_running'), jsonb_build_array(
        pg_temp.mv('40000000-0000-4000-8000-000000000001', 'A-404', 'in', 50),
        pg_temp.mv('40000000-0000-4000-8000-000000000002', 'A-9', 'in', 51),
        pg_temp.mv('40000000-0000-4000-8000-000000000003', 'A-1', 'in', 86400),
        pg_temp.mv('40000000-0000-4000-8000-000000000004', 'A-1', 'in', -86400),
        pg_temp.mv('40000000-0000-4000-8000-000000000005', 'B-1', 'in', 52),
        pg_temp.mv('not-a-uuid', 'A-1', 'in', 53),
        pg_temp.mv('40000000-0000-4000-8000-000000000006', 'A-1', 'sideways', 54),
        jsonb_build_object('id', '40000000-0000-4000-8000-000000000007', 'member_number', 'A-1',
          'direction', 'in', 'at', '2026-13-45T99:00:00Z', 'source', 'card'),
        '"just text"'::jsonb,
        pg_temp.mv('40000000-0000-4000-8000-000000000008', 'A-1', 'in', 60))) -> 'results') r$$,
  $$values ('refused', 'invalid'), ('refused', 'invalid'), ('refused', 'before_opening'),
           ('refused', 'member_not_found'), ('refused', 'member_inactive'),
           ('refused', 'member_not_found'), ('refused', 'invalid'), ('refused', 'invalid'),
           ('applied', null), ('refused', 'in_future')$$,
  'unknown, inactive and other organizations'' members, times before the door opened or far ahead and malformed entries are refused; the rest applies');
select is(sync_door_movements(tests.id('a_running'),
    (select jsonb_agg(pg_temp.mv(gen_random_uuid()::text, 'A-1', 'in', 1))
     from generate_series(1, 501))) ->> 'error', 'too_many', 'a call takes at most 500 movements');
select is(sync_door_movements(tests.id('a_running'), '{"id": 1}') ->> 'error', 'invalid',
  'a call without a list is refused');

-- 6. An online toggle after the movements goes on from the state they left.
select tests.as_kiosk_of('a_running');
select is(toggle_checkin_by_member_number(tests.id('a_running'), 'A-3', 'card') ->> 'action', 'out',
  'a card after the sent check-in checks out');

-- 7. A meeting finished while the door was offline refuses the whole journal, and says why.
select tests.as_kiosk_of('a_running');
select set_config('tests.door', current_setting('request.headers'), true);
select tests.as_admin();
update events set status = 'finished', finished_at = now() where id = tests.id('a_running');
select tests.as_anon();
select set_config('request.headers', current_setting('tests.door'), true);
select is(sync_door_movements(tests.id('a_running'),
    jsonb_build_array(pg_temp.mv('50000000-0000-4000-8000-000000000001', 'A-1', 'in', 70))) ->> 'error',
  'event_finished', 'the door of a finished meeting learns it was finished');
select tests.as_admin();
select is((select count(*) from checkin_ledger where movement_id = '50000000-0000-4000-8000-000000000001'),
  0::bigint, 'and nothing of it is written');
select tests.as_kiosk_of('b_running');
select tests.as_anon();
select set_config('request.headers', current_setting('tests.door'), true);
select is(sync_door_movements(tests.id('a_running'), '[]') ->> 'error', 'event_finished',
  'it still learns so after another door opened, which clears the finished meeting''s keys');

select * from finish();
rollback;
