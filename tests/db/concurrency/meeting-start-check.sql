-- What the parallel doors left behind: one meeting runs, every door of it got in, every
-- door of the other one was told which meeting runs.
begin;
set local search_path = tap, public;
select no_plan();

select is((select count(*) from tests.start_log), 20::bigint, '20 doors tried at the same time');
select is((select count(*) from events where organization_id = tests.id('d_org') and status = 'running'),
  1::bigint, 'exactly one meeting of the organization runs');
create temporary table winner as
  select case when status = 'running' then 'd_planned' else 'd_second' end as meeting
  from events where id = tests.id('d_planned');
select results_eq(
  $$select l.meeting = w.meeting, bool_and(l.answer ? 'key'), bool_and(coalesce(l.answer ->> 'error', '') = 'other_running'),
      count(*)
    from tests.start_log l, winner w group by 1 order by 1$$,
  $$values (false, false, true, 10::bigint), (true, true, false, 10::bigint)$$,
  'the doors of the started meeting all got in; those of the other were told it cannot start');
select is((select count(distinct answer ->> 'running_name') from tests.start_log where answer ? 'error'),
  1::bigint, 'and all of them heard the same running meeting named');

select * from finish();
rollback;
