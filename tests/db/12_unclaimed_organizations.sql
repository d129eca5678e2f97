-- Organizations that nobody claimed: they do not count for onboarding's duplicate check,
-- and an account keeps at most one of them.
begin;
set local search_path = tap, public;
select no_plan();

insert into auth.users (email) values ('erster@test.example'), ('zweiter@test.example');
select tests.put('first_user', (select id::text from auth.users where email = 'erster@test.example'));
select tests.put('second_user', (select id::text from auth.users where email = 'zweiter@test.example'));

create function pg_temp.insert_party_branch(p_plz text) returns uuid
language plpgsql as $$
declare v_id uuid;
begin
  insert into organizations (name, slug, industry, industry_party, is_landesverband, contact_plz)
  values ('Ortsverein ' || p_plz, 'ov-' || p_plz, 'Politik', 'SPD', false, p_plz)
  returning id into v_id;
  return v_id;
end
$$;

create temporary table branches (plz text, id uuid);
grant select, insert on branches to authenticated;

select tests.as_user(tests.id('first_user'));
insert into branches select p, pg_temp.insert_party_branch(p) from unnest(array['01067', '04109', '09111']) p;
select is(tests.count_rows('select id from organizations'), 1::bigint,
  'an account keeps one unclaimed organization: each new one replaces the one before');

select tests.as_user(tests.id('second_user'));
create temporary table duplicate_cases (plz text, expected boolean);
insert into duplicate_cases values ('01067', false), ('04109', false), ('09111', false);
grant select on duplicate_cases to authenticated;
select is(political_organization_exists('SPD', false, null, plz), expected,
  'an unclaimed organization at ' || plz || ' does not count')
from duplicate_cases order by plz;

select tests.as_user(tests.id('first_user'));
select lives_ok(format($$insert into organization_members (organization_id, user_id, role) values (%L, %L, 'org_admin')$$,
    (select id from branches where plz = '09111'), tests.id('first_user')),
  'onboarding''s second step claims the organization that was left');

select tests.as_user(tests.id('second_user'));
select is(political_organization_exists('SPD', false, null, '09111'), true, 'a claimed organization counts');

select tests.as_user(tests.id('first_user'));
select lives_ok($$select pg_temp.insert_party_branch('10115')$$, 'its account can start another organization');
select is(tests.count_rows('select id from organizations'), 2::bigint, 'a claimed organization is never replaced');

select tests.as_admin();
select * from finish();
rollback;
