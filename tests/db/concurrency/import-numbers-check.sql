-- What the parallel imports and single members of organization I left behind: every number
-- drawn once, none lost, and each import's numbers in one run, since it holds the counter
-- until it commits.
begin;
set local search_path = tap, public;
select no_plan();

create temporary table drawn as
select first_name, last_name, member_number::bigint as n from members
where organization_id = tests.id('i_org') and first_name in ('Import', 'Einzel');

select ok((select count(distinct last_name) from drawn where first_name = 'Import') > 1
  and (select count(*) from drawn where first_name = 'Einzel') > 1,
  'several imports and single members ran in parallel');
select results_eq(
  $$select min(n), max(n), count(distinct n) from drawn$$,
  $$select 1001::bigint, 1000 + count(*), count(*) from drawn$$,
  'the numbers drawn are 1001 and on, each once, none left out');
select is(
  (select last_number from private.member_number_counters where organization_id = tests.id('i_org')),
  (select max(n) from drawn), 'the counter stands at the last number drawn');
select is_empty(
  $$select last_name from drawn where first_name = 'Import' group by last_name
    having count(*) <> 25 or max(n) - min(n) <> 24$$,
  'each import has its 25 members with 25 numbers in a row');

select * from finish();
rollback;
