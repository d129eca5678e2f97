-- Presence over time: the ledger the toggles write, presence at one instant, the chair's
-- quorum findings, and the hall display's figures.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');
select tests.make_org('b');

-- a third voting-right type with a weight, for the sums
insert into member_categories (organization_id, name, voting_right_type, voting_weight)
values (tests.id('a_org'), 'Fördernde A', 'partial', 1.5);
select tests.add_member('a_m3', tests.id('a_org'), 'Dora', 'DreiA', 'A-3',
  (select id from member_categories where name = 'Fördernde A'), true, true);

-- 1. The door's toggles: in, out, in, each with its source.
select tests.as_kiosk_of('a_running');
select is(toggle_checkin_by_member_number(tests.id('a_running'), 'A-1', 'card', 'Eingang Nord') ->> 'action',
  'in', 'a card checks A-1 in');
select is(toggle_checkin_by_member_number(tests.id('a_running'), 'A-1', 'hand') ->> 'action',
  'out', 'a hand toggle checks A-1 out');
select is(toggle_checkin_by_member_number(tests.id('a_running'), 'A-1', 'anything else') ->> 'action',
  'in', 'an unknown source still toggles');
select is(toggle_checkin_by_member_number(tests.id('a_running'), 'A-404') ->> 'error',
  'member_not_found', 'an unknown number writes nothing');

select tests.as_user(tests.id('a_user'));
select results_eq(
  $$select direction, source, device_name, first_name, voting_right_type
    from checkin_ledger where event_id = tests.id('a_running') order by at, id$$,
  $$values ('in', 'card', 'Eingang Nord', 'Erika', 'full'),
           ('out', 'hand', null::text, 'Erika', 'full'),
           ('in', 'card', null::text, 'Erika', 'full')$$,
  'the ledger keeps every toggle in order; the door tells card from hand');
select ok((select bool_and(at_ok) from (
    select at > lag(at) over (order by id) or lag(at) over (order by id) is null as at_ok
    from checkin_ledger where event_id = tests.id('a_running')) t),
  'ledger times rise with every toggle');
select results_eq(
  $$select c.is_present, c.checked_in_at = l.at
    from checkins c, lateral (select at from checkin_ledger r where r.event_id = c.event_id
      and r.member_id = c.member_id order by at desc, id desc limit 1) l
    where c.event_id = tests.id('a_running') and c.member_id = tests.id('a_m1')$$,
  $$values (true, true)$$,
  'the check-in row and the ledger agree on the latest stay');

select is(toggle_checkin_by_member_number(tests.id('a_running'), 'A-3', 'card') ->> 'action', 'in',
  'the office toggles A-3');
select is((select source from checkin_ledger where member_id = tests.id('a_m3')), 'office',
  'a toggle of the office is the office''s whatever source it claims');

-- 2. Neither the ledger nor the findings change after the fact.
select throws_ok($$update checkin_ledger set direction = 'out'$$, '42501', null,
  'the office cannot change the ledger');
select throws_ok($$delete from checkin_ledger$$, '42501', null, 'the office cannot delete ledger rows');
select throws_ok($$insert into checkin_ledger (event_id, member_id, first_name, last_name,
    voting_right_type, voting_weight, direction, at, source)
  values (tests.id('a_running'), tests.id('a_m2'), 'X', 'Y', 'full', 1, 'in', now(), 'office')$$,
  '42501', null, 'the office cannot write ledger rows of its own');

-- 3. Who reads what.
select tests.as_kiosk_of('a_running');
select throws_ok($$select * from checkin_ledger$$, '42501', null, 'the door cannot read the ledger');
select throws_ok($$select * from quorum_findings$$, '42501', null, 'the door cannot read the findings');
select throws_ok(format($$select presence_at(%L)$$, tests.id('a_running')), '42501', null,
  'the door cannot ask who was present');
select tests.as_user(tests.id('b_user'));
select is(tests.count_rows('select * from checkin_ledger'), 0::bigint,
  'another organization sees none of the ledger');
select is(presence_at(tests.id('a_running')) ->> 'error', 'event_not_found',
  'another organization cannot ask who was present');

-- 4. Presence at one instant, from a ledger with known times on the finished meeting.
select tests.as_admin();
insert into checkin_ledger (event_id, member_id, member_number, first_name, last_name,
  voting_right_type, voting_weight, direction, at, source, counts_for_quorum)
values
  (tests.id('a_finished'), tests.id('a_m1'), 'A-1', 'Erika', 'EinsA', 'full', 1, 'in', '2026-03-22 19:00+01', 'card', true),
  (tests.id('a_finished'), tests.id('a_m3'), 'A-3', 'Dora', 'DreiA', 'partial', 1.5, 'in', '2026-03-22 19:10+01', 'hand', true),
  (tests.id('a_finished'), tests.id('a_m2'), 'A-2', 'Zora', 'ZweiA', 'none', 1, 'in', '2026-03-22 19:10+01', 'card', false),
  (tests.id('a_finished'), tests.id('a_m1'), 'A-1', 'Erika', 'EinsA', 'full', 1, 'out', '2026-03-22 19:30+01', 'card', true),
  (tests.id('a_finished'), tests.id('a_m1'), 'A-1', 'Erika', 'EinsA', 'full', 1, 'in', '2026-03-22 19:45+01', 'card', true);

select tests.as_user(tests.id('a_user'));
create temporary table instants (description text, at timestamptz, present int, names text, weights jsonb);
insert into instants values
  ('before the first check-in', '2026-03-22 18:59:59+01', 0, '', '{"full": 0, "partial": 0, "none": 0}'),
  ('exactly at the first check-in', '2026-03-22 19:00+01', 1, 'EinsA', '{"full": 1, "partial": 0, "none": 0}'),
  ('two arrivals at one instant', '2026-03-22 19:10+01', 3, 'DreiA,EinsA,ZweiA', '{"full": 1, "partial": 1.5, "none": 1}'),
  ('exactly at a check-out', '2026-03-22 19:30+01', 2, 'DreiA,ZweiA', '{"full": 0, "partial": 1.5, "none": 1}'),
  ('back again', '2026-03-22 19:45+01', 3, 'DreiA,EinsA,ZweiA', '{"full": 1, "partial": 1.5, "none": 1}'),
  ('long after the meeting', '2026-03-23 03:00+01', 3, 'DreiA,EinsA,ZweiA', '{"full": 1, "partial": 1.5, "none": 1}');
select results_eq(
  format($$select (p ->> 'present')::int,
      coalesce((select string_agg(m ->> 'last_name', ',' order by m ->> 'last_name') from json_array_elements(p -> 'members') m), ''),
      (p -> 'weights')::jsonb
    from presence_at(%L, %L) p$$, tests.id('a_finished'), at),
  format($$values (%s, %L, %L::jsonb)$$, present, names, weights),
  'presence ' || description)
from instants;
select results_eq(
  format($$select (p ->> 'required')::int, (p ->> 'reached')::boolean, (p ->> 'has_ledger')::boolean
    from presence_at(%L, '2026-03-22 19:45+01') p$$, tests.id('a_finished')),
  $$values (5, false, true)$$, 'required and reached follow the quorum rule of the meeting');
select is((presence_at(tests.id('b_finished')) ->> 'error'), 'event_not_found',
  'a meeting of another organization is not found');
select tests.as_user(tests.id('b_user'));
select results_eq(format($$select (p ->> 'present')::int, (p ->> 'has_ledger')::boolean from presence_at(%L) p$$, tests.id('b_finished')),
  $$values (0, false)$$, 'a meeting from before the ledger answers with no ledger');

-- 5. Findings are computed by the server at their instant.
select tests.as_kiosk_of('a_running');
create temporary table findings (description text, answer json);
grant select, insert on findings to anon, authenticated;
insert into findings select 'door', record_quorum_finding(tests.id('a_running'), '  TOP 5 Satzungsänderung ');
select results_eq(
  $$select answer ->> 'label', (answer ->> 'present')::int, (answer ->> 'required')::int,
      (answer ->> 'reached')::boolean, (answer ->> 'weight_full')::numeric, answer ->> 'source'
    from findings where description = 'door'$$,
  $$values ('TOP 5 Satzungsänderung', 2, 5, false, 1::numeric, 'door')$$,
  'the door records a finding with the figures of its instant');
select is(record_quorum_finding(tests.id('a_planned')) ->> 'error', 'event_not_found',
  'the door records nothing for another meeting');
select tests.as_user(tests.id('a_user'));
select is(toggle_checkin_by_member_number(tests.id('a_running'), 'A-1') ->> 'action', 'out', 'A-1 leaves');
insert into findings select 'office', record_quorum_finding(tests.id('a_running'));
select results_eq(
  $$select answer ->> 'label', (answer ->> 'present')::int, answer ->> 'source' from findings where description = 'office'$$,
  $$values (null::text, 1, 'office')$$,
  'a later finding sees the departure');
select is(record_quorum_finding(tests.id('a_planned')) ->> 'error', 'not_running',
  'no finding for a meeting that does not run');
select is(record_quorum_finding(tests.id('a_running'), repeat('x', 201)) ->> 'error', 'label_too_long',
  'an overlong label is refused');
select throws_ok($$update quorum_findings set present = 99$$, '42501', null,
  'a finding''s figures cannot be edited');
select is(annotate_quorum_finding((select (answer ->> 'id')::uuid from findings where description = 'door'),
    'Antrag vertagt') ->> 'annotation', 'Antrag vertagt', 'the office annotates a finding');
select results_eq($$select count(*), min(present), max(annotation) from quorum_findings$$,
  $$values (2::bigint, 1, 'Antrag vertagt')$$, 'the office reads its findings');
select tests.as_user(tests.id('b_user'));
select is(annotate_quorum_finding((select (answer ->> 'id')::uuid from findings where description = 'door'),
    'fremd') ->> 'error', 'finding_not_found', 'another organization cannot annotate');
select is(record_quorum_finding(tests.id('a_running')) ->> 'error', 'event_not_found',
  'another organization records nothing');

-- 6. The hall display: aggregates only, for a running meeting, wrong codes throttled.
create function pg_temp.board_from(p_client text, p_id text, p_pin text) returns jsonb
language plpgsql as $$
begin
  perform tests.as_anon();
  perform set_config('request.headers', json_build_object('x-forwarded-for', p_client)::text, true);
  return public.board_figures(p_id, p_pin);
end
$$;
select tests.as_admin();
select tests.put('a_board_id', (select board_id from events where id = tests.id('a_running')));
select tests.put('a_board_pin', (select board_pin from events where id = tests.id('a_running')));
select tests.put('a_planned_board_id', (select board_id from events where id = tests.id('a_planned')));
select tests.put('a_planned_board_pin', (select board_pin from events where id = tests.id('a_planned')));
select results_eq(
  format($$select b ->> 'name', (b ->> 'present')::int, (b ->> 'required')::int, (b ->> 'reached')::boolean,
      b -> 'latest_finding' ->> 'present', b ? 'members'
    from pg_temp.board_from('198.51.100.7', %L, %L) b$$, tests.fx('a_board_id'), tests.fx('a_board_pin')),
  $$values ('a running', 1, 5, false, '1', false)$$,
  'the hall display gets the figures and the latest finding, no names');
select is(pg_temp.board_from('198.51.100.7', tests.fx('a_planned_board_id'), tests.fx('a_planned_board_pin')),
  '{"error": "not_found"}'::jsonb, 'a planned meeting shows nothing');
select is(pg_temp.board_from('198.51.100.8', tests.fx('a_board_id'), 'X' || i), '{"error": "not_found"}'::jsonb,
  'wrong board PIN ' || i) from generate_series(1, 10) i;
select is(pg_temp.board_from('198.51.100.8', tests.fx('b_running_checkin_id'), 'ZZZZ'),
  '{"error": "too_many_attempts"}'::jsonb, 'after ten wrong codes the client waits');
select is(current_setting('response.status', true), '429', 'the wait is answered as 429');
select isnt(
  (select public.open_checkin(tests.fx('b_running_checkin_id'), tests.fx('b_running_checkin_pin')) ->> 'key'
   from (select set_config('request.headers', json_build_object('x-forwarded-for', '198.51.100.8')::text, true)) s),
  null, 'wrong board codes do not shut the door of the same client');

-- 7. The ledger goes with its meeting, not with its members.
select tests.as_admin();
delete from members where id = tests.id('a_m3');
select is((select count(*) from checkin_ledger where member_id = tests.id('a_m3')), 2::bigint,
  'a deleted member stays in the ledger');
delete from events where id = tests.id('a_finished');
select is((select count(*) from checkin_ledger where event_id = tests.id('a_finished')), 0::bigint,
  'deleting a meeting takes its ledger with it');

select * from finish();
rollback;
