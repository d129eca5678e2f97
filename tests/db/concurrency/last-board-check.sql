-- What the parallel board changes left behind: every organization kept exactly one board
-- member, and of each pair exactly one request went through.
begin;
set local search_path = tap, public;
select no_plan();

select is((select count(*) from tests.board_log), 20::bigint, '20 board changes ran at the same time');
select results_eq(
  $$select n, (select count(*) from organization_members m
               where m.organization_id = tests.id('lb' || n || '_org') and m.role = 'board')
    from generate_series(0, 9) n order by n$$,
  $$select n, 1::bigint from generate_series(0, 9) n order by n$$,
  'every organization still has exactly one board member');
select results_eq(
  $$select organization, count(*) filter (where outcome = 'ok') from tests.board_log group by 1 order by 1$$,
  $$select n, 1::bigint from generate_series(0, 9) n order by n$$,
  'of the two requests of each organization exactly one went through');

select * from finish();
rollback;
