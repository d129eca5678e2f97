-- What the parallel sessions left behind.
begin;
set local search_path = tap, public;
select no_plan();

select is((select count(*) from tests.toggle_log where run = 'distinct'), 200::bigint,
  '200 toggles of distinct members ran');
select results_eq(
  $$select bool_and((result->>'success')::boolean and result->>'action' = 'in'),
      count(distinct result->>'last_name') from tests.toggle_log where run = 'distinct'$$,
  $$values (true, 200::bigint)$$,
  'every distinct toggle checked its own member in');
select results_eq(
  $$select count(*), count(distinct c.member_id), bool_and(c.is_present)
    from checkins c join members m on m.id = c.member_id
    where c.event_id = tests.id('c_running') and m.member_number like 'K%'$$,
  $$values (200::bigint, 200::bigint, true)$$,
  'each of the 200 members has exactly one row, present');

select results_eq(
  $$select result->>'action', count(*) from tests.toggle_log
    where run = 'one' and (result->>'success')::boolean group by 1 order by 1$$,
  $$values ('in', 25::bigint), ('out', 25::bigint)$$,
  '50 concurrent toggles of one member alternate: 25 in, 25 out, none lost');
select results_eq(
  $$select count(*), bool_and(not is_present) from checkins
    where event_id = tests.id('c_running') and member_id = tests.id('c_m1')$$,
  $$values (1::bigint, true)$$,
  'after an even number of toggles the member has one row, checked out');

select is((select count(*) from tests.number_log), 300::bigint, '300 member numbers were issued in parallel');
select is((select count(distinct member_number) from tests.number_log), 300::bigint,
  'member numbers issued in parallel are all different');
select ok((select bool_and(member_number ~ '^[0-9]{1,16}$') from tests.number_log),
  'member numbers are short digit strings that fit on a card');

select * from finish();
rollback;
