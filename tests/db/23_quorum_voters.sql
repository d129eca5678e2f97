-- The quorum counts the members entitled to vote: present members of a category without
-- a vote are shown, but neither the door, the findings nor the hall display count them.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('q');
select tests.make_org('r');
select tests.add_member('q_plain', tests.id('q_org'), 'Olga', 'Ohnekategorie', 'Q-0', null, true, true);
select tests.add_member('q_part', tests.id('q_org'), 'Theo', 'Teils', 'Q-T', null, true, true);
insert into member_categories (organization_id, name, voting_right_type, voting_weight)
values (tests.id('q_org'), 'Jugend Q', 'partial', 1.5);
update members set category_id = (select id from member_categories where name = 'Jugend Q')
where id = tests.id('q_part');
-- four entitled at 50 %: two voters needed; the fixture's check-in row is not the door's
update events set member_count = 4, quorum_percentage = 50 where id = tests.id('q_running');
delete from checkins where event_id = tests.id('q_running');

-- 1. The rule itself.
select is(private.counts_for_quorum(t), counts, format('voting right %s counts: %s', t, counts))
from (values ('full', true), ('partial', true), ('none', false), (null, true)) v (t, counts);

-- 2. A voter and a supporting member are present: two heads, one vote, no quorum.
create function pg_temp.board(p_event text) returns jsonb
language plpgsql as $$
declare
  v_id text;
  v_pin text;
begin
  perform tests.as_admin();
  select board_id, board_pin into v_id, v_pin from public.events where id = tests.id(p_event);
  perform tests.as_anon();
  perform set_config('request.headers', '{"x-forwarded-for": "198.51.100.20"}', true);
  return public.board_figures(v_id, v_pin);
end
$$;
select tests.as_admin();
grant execute on function pg_temp.board(text) to anon;

select tests.as_kiosk_of('q_running');
select is(toggle_checkin_by_member_number(tests.id('q_running'), 'Q-1', 'card') ->> 'action', 'in', 'the voter comes');
select is(toggle_checkin_by_member_number(tests.id('q_running'), 'Q-2', 'card') ->> 'action', 'in', 'the supporting member comes');
select results_eq(
  $$select count(*) filter (where is_present), count(*) filter (where is_present and counts_for_quorum)
    from checkins where event_id = tests.id('q_running')$$,
  $$values (2::bigint, 1::bigint)$$, 'the door reads two present, one of them counting');
select results_eq(
  $$select (b ->> 'present')::int, (b ->> 'present_voting')::int, (b ->> 'required')::int,
      (b ->> 'reached')::boolean, (b ->> 'member_count_missing')::boolean
    from pg_temp.board('q_running') b$$,
  $$values (2, 1, 2, false, false)$$, 'the hall display counts one voter of two needed');
select tests.as_kiosk_of('q_running');
select results_eq(
  format($$select (f ->> 'present')::int, (f ->> 'present_voting')::int, (f ->> 'reached')::boolean,
      (f ->> 'weight_none')::numeric
    from record_quorum_finding(%L, 'Eröffnung') f$$, tests.id('q_running')),
  $$values (2, 1, false, 1::numeric)$$,
  'a finding is not quorate with one voter; the supporting member''s weight stays in its sum');

-- 3. Members without a category and with a partial vote count by head.
select is(toggle_checkin_by_member_number(tests.id('q_running'), 'Q-0', 'hand') ->> 'action', 'in', 'a member without category comes');
select is(toggle_checkin_by_member_number(tests.id('q_running'), 'Q-T', 'hand') ->> 'action', 'in', 'a partial voter comes');
select results_eq(
  $$select (b ->> 'present')::int, (b ->> 'present_voting')::int, (b ->> 'reached')::boolean
    from pg_temp.board('q_running') b$$,
  $$values (4, 3, true)$$, 'three voters of four present reach the quorum');
select tests.as_user(tests.id('q_user'));
select results_eq(
  format($$select (p -> 'weights')::jsonb from presence_at(%L, clock_timestamp()) p$$, tests.id('q_running')),
  $$values ('{"full": 2, "partial": 1.5, "none": 1}'::jsonb)$$,
  'a member without category votes with a full weight of one; the guest''s weight is no vote');

-- 4. A category changed during the meeting applies from the member's next check-in: the
-- figures of every instant stay as the door saw them.
select tests.as_user(tests.id('q_user'));
update members set category_id = tests.id('q_cat_full') where id = tests.id('q_m2');
select results_eq(
  format($$select (p ->> 'present_voting')::int from presence_at(%L, clock_timestamp()) p$$, tests.id('q_running')),
  $$values (3)$$, 'recategorising a present member changes nothing until the next check-in');
select is(toggle_checkin_by_member_number(tests.id('q_running'), 'Q-2') ->> 'action', 'out', 'out');
select is(toggle_checkin_by_member_number(tests.id('q_running'), 'Q-2') ->> 'action', 'in', 'and in again');
select results_eq(
  format($$select (p ->> 'present')::int, (p ->> 'present_voting')::int
    from presence_at(%L, clock_timestamp()) p$$, tests.id('q_running')),
  $$values (4, 4)$$, 'at the next check-in the new category counts');
select results_eq(
  $$select counts_for_quorum from checkin_ledger
    where event_id = tests.id('q_running') and member_id = tests.id('q_m2') order by at, id$$,
  $$values (false), (false), (true)$$,
  'the ledger keeps what each stay counted; its check-out ends it as it began');

-- 5. Without the number of entitled members nothing is quorate and no finding is recorded.
select tests.as_admin();
update events set member_count = 0 where id = tests.id('q_running');
select results_eq(
  $$select (b ->> 'present_voting')::int, (b ->> 'reached')::boolean, (b ->> 'member_count_missing')::boolean
    from pg_temp.board('q_running') b$$,
  $$values (4, false, true)$$, 'the hall display says the number is missing, not reached');
select tests.as_user(tests.id('q_user'));
select is(record_quorum_finding(tests.id('q_running')) ->> 'error', 'member_count_missing',
  'a finding against no entitled members is refused');
select is(current_setting('response.status', true), '409', 'the refusal is a conflict');

-- 6. The register's figure for a new meeting: active, confirmed, not "Kein Stimmrecht".
-- q has Q-1 (full), Q-2 (now full), Q-0 (none), Q-T (partial); the inactive and the
-- provisional member have no category and do not count.
select is(voting_member_count(tests.id('q_org')), 4, 'the register counts four entitled members');
select tests.as_admin();
update members set category_id = tests.id('q_cat_none') where id = tests.id('q_m2');
select tests.as_user(tests.id('q_user'));
select is(voting_member_count(tests.id('q_org')), 3, 'a member moved to a category without a vote drops out');
select tests.as_user(tests.id('r_user'));
select is(voting_member_count(tests.id('q_org')), 0, 'another organization learns nothing');
select tests.as_anon();
select throws_ok(format($$select voting_member_count(%L)$$, tests.id('q_org')), '42501', null,
  'the door cannot count the register');

select * from finish();
rollback;
