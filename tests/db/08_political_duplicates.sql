-- Onboarding's duplicate check for political organizations: it answers whether one of
-- the same party exists in the state or at the postcode, and shows nothing else.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');
update organizations
   set industry = 'Politik', industry_party = 'SPD', is_landesverband = false, contact_plz = '01067',
       contact_city = 'Dresden', contact_last_name = 'Vertraulich', contact_email = 'vorstand@spd.example'
 where id = tests.id('a_org');
select tests.make_org('b');
update organizations
   set industry = 'Politik', industry_party = 'SPD', is_landesverband = true, contact_bundesland = 'Thüringen'
 where id = tests.id('b_org');
insert into auth.users (email) values ('neu@test.example');
select tests.put('new_user', (select id::text from auth.users where email = 'neu@test.example'));

select tests.as_user(tests.id('new_user'));
create temporary table cases (description text, party text, state_level boolean, state text, plz text, expected boolean);
insert into cases values
  ('same party, same postcode', 'SPD', false, null, '01067', true),
  ('same party, other postcode', 'SPD', false, null, '01069', false),
  ('other party, same postcode', 'CDU', false, null, '01067', false),
  ('same party and postcode, but state level', 'SPD', true, null, '01067', false),
  ('same party, same state', 'SPD', true, 'Thüringen', null, true),
  ('same party, other state', 'SPD', true, 'Sachsen', null, false),
  ('same party and state, but local', 'SPD', false, 'Thüringen', null, false);
select is(political_organization_exists(party, state_level, state, plz), expected, description)
from cases order by description;

select is(tests.count_rows('select id from organizations'), 0::bigint,
  'a user without organization reads no organization, political or not');
select is(tests.count_rows($$select id from organizations where contact_email = 'vorstand@spd.example'$$), 0::bigint,
  'the contact person of a political organization stays hidden');

select tests.as_anon();
select throws_ok($$select political_organization_exists('SPD', false, null, '01067')$$, '42501', null,
  'without signing in the check is refused');

select tests.as_user(tests.id('a_user'));
select is(tests.count_rows('select id from organizations'), 1::bigint, 'a linked user still reads its own organization');

select * from finish();
rollback;
