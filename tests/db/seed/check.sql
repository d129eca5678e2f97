-- The demo organization as seed-demo printed it: psql variables email, password,
-- checkin_id, checkin_pin.
begin;
set local search_path = tap, public;
select no_plan();

select ok((select encrypted_password = extensions.crypt(:'password', encrypted_password)
           and encrypted_password like '$2%' and email_confirmed_at is not null
           from auth.users where email = :'email'),
  'the demo user signs in with the printed password, stored as bcrypt');

select results_eq(
  $$select count(*) filter (where true), count(*) filter (where not is_confirmed),
      count(distinct member_number), count(*) filter (where category_id is null)
    from members m join organizations o on o.id = m.organization_id where o.slug = 'tsv-musterstadt-demo'$$,
  $$values (40::bigint, 2::bigint, 40::bigint, 0::bigint)$$,
  'the demo organization has 40 numbered members in categories, two of them pending');
select results_eq(
  $$select e.status from events e join organizations o on o.id = e.organization_id
    where o.slug = 'tsv-musterstadt-demo' order by e.status$$,
  $$values ('planned'), ('running')$$,
  'the demo organization has one planned and one running event');

select tests.as_kiosk(:'checkin_id', :'checkin_pin');
select is(tests.count_rows('select id from events'), 1::bigint, 'the printed check-in ID and PIN open the running event');
select is(tests.count_rows('select id from members'), 39::bigint, 'the door sees the 39 active demo members');

select tests.as_admin();
select * from finish();
rollback;
