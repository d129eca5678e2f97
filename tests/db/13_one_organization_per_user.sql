-- A user belongs to one organization: a second link is refused, the first one stays, and
-- the ways to an organization that onboarding and deleting take keep working.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');
insert into auth.users (email) values ('neu@test.example');
select tests.put('new_user', (select id::text from auth.users where email = 'neu@test.example'));

create temporary table created (key text, id uuid);
grant all on created to authenticated;
create function pg_temp.start_organization(p_key text) returns uuid
language plpgsql as $$
declare v_id uuid;
begin
  insert into organizations (name, slug, industry) values ('Verein ' || p_key, 'verein-' || p_key, 'Kulturverein')
  returning id into v_id;
  insert into created values (p_key, v_id);
  return v_id;
end
$$;

select tests.as_user(tests.id('a_user'));
select lives_ok($$select pg_temp.start_organization('second')$$,
  'a user with an organization may still insert one (it stays unclaimed)');
select throws_ok(
  format($$insert into organization_members (organization_id, user_id, role) values (%L, auth.uid(), 'org_admin')$$,
    (select id from created where key = 'second')),
  '23505', 'user already belongs to an organization',
  'linking a second organization is refused');

select results_eq(
  $$select o.name from organization_members m join organizations o on o.id = m.organization_id where m.user_id = auth.uid()$$,
  $$values ('Verein A'::text)$$, 'the user keeps its first organization, and only that one');

select tests.as_admin();
select throws_ok(
  format($$insert into organization_members (organization_id, user_id, role) values (%L, %L, 'org_admin')$$,
    (select id from created where key = 'second'), tests.id('a_user')),
  '23505', null, 'the rule holds for the administrator too');
select lives_ok(format($$update organization_members set role = 'org_admin' where user_id = %L$$, tests.id('a_user')),
  'a link may change in other ways');

select tests.as_user(tests.id('new_user'));
select lives_ok($$select pg_temp.start_organization('new')$$, 'a new user starts an organization');
select lives_ok(
  format($$insert into organization_members (organization_id, user_id, role) values (%L, auth.uid(), 'org_admin')$$,
    (select id from created where key = 'new')),
  'and claims it: its first link');

select tests.as_admin();
select throws_ok(
  format($$update organization_members set user_id = %L where user_id = %L$$, tests.id('a_user'), tests.id('new_user')),
  '23505', null, 'moving a link onto a user who has one is refused');

select tests.as_user(tests.id('a_user'));
select is(tests.affected(format($$delete from organizations where id = %L$$, tests.id('a_org'))), 1::bigint,
  'the user deletes its organization');
select lives_ok(
  format($$insert into organization_members (organization_id, user_id, role) values (%L, auth.uid(), 'org_admin')$$,
    (select id from created where key = 'second')),
  'after the delete the user may claim another organization');

select tests.as_admin();
select * from finish();
rollback;
