-- Signed-in users: their own organization fully, other organizations not at all,
-- onboarding of a new organization.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');
select tests.make_org('b');

-- What a user sees of an organization %1$L, table by table.
create temporary table org_rows (tbl text, query text);
insert into org_rows values
  ('organizations', $$select id from organizations where id = %1$L$$),
  ('organization_members', $$select id from organization_members where organization_id = %1$L$$),
  ('member_categories', $$select id from member_categories where organization_id = %1$L$$),
  ('members', $$select id from members where organization_id = %1$L$$),
  ('events', $$select id from events where organization_id = %1$L$$),
  ('checkins', $$select c.id from checkins c join members m on m.id = c.member_id where m.organization_id = %1$L$$);
grant select on org_rows to anon, authenticated;

select tests.as_user(tests.id('a_user'));
select isnt(tests.count_rows(format(query, tests.id('a_org'))), 0::bigint, 'user A reads its own ' || tbl)
from org_rows order by tbl;
select is(tests.count_rows(format(query, tests.id('b_org'))), 0::bigint, 'user A reads nothing of B: ' || tbl)
from org_rows order by tbl;
select is(tests.count_rows('select * from members where is_active and not is_confirmed'), 1::bigint,
  'the pending count covers the own organization only');

-- %1$L: B, %2$L: B's member 1, %3$L: B's planned event, %4$L: B's category
create temporary table foreign_writes (description text, stmt text);
insert into foreign_writes values
  ('rename B', $$update organizations set name = 'Übernommen' where id = %1$L$$),
  ('delete B', $$delete from organizations where id = %1$L$$),
  ('edit a member of B', $$update members set last_name = 'X' where id = %2$L$$),
  ('confirm members of B', $$update members set is_confirmed = true where organization_id = %1$L$$),
  ('delete a member of B', $$delete from members where id = %2$L$$),
  ('start an event of B', $$update events set status = 'running' where id = %3$L$$),
  ('delete an event of B', $$delete from events where id = %3$L$$),
  ('edit a category of B', $$update member_categories set name = 'X' where id = %4$L$$),
  ('delete a category of B', $$delete from member_categories where id = %4$L$$),
  ('delete check-ins of B', $$delete from checkins where member_id = %2$L$$);
grant select on foreign_writes to anon, authenticated;

select is(tests.affected(format(stmt, tests.id('b_org'), tests.id('b_m1'), tests.id('b_planned'),
    tests.id('b_cat_full'))), 0::bigint, 'user A cannot ' || description)
from foreign_writes where description <> 'move own members into B' order by description;
select throws_ok(format($$update members set organization_id = %L where id = %L$$, tests.id('b_org'), tests.id('a_inactive')),
  '42501', null, 'user A cannot move its members into B');

create temporary table foreign_inserts (description text, stmt text, errcode text);
insert into foreign_inserts values
  ('a member into B', $$insert into members (organization_id, first_name, last_name) values (%1$L, 'Eve', 'Eindringling')$$, '42501'),
  ('a category into B', $$insert into member_categories (organization_id, name) values (%1$L, 'X')$$, '42501'),
  ('an event into B', $$insert into events (organization_id, name, event_date, event_code, board_id, board_pin, checkin_id, checkin_pin) values (%1$L, 'X', '2026-01-01', 'AAAAAA', 'AAAAAA', 'AAAA', 'ZZZZZZ', 'ZZZZ')$$, '42501'),
  ('a link of itself to B', $$insert into organization_members (organization_id, user_id, role) values (%1$L, auth.uid(), 'org_admin')$$, '42501'),
  ('an own member in a category of B', $$insert into members (organization_id, first_name, last_name, category_id) values (%2$L, 'Eve', 'Eindringling', %3$L)$$, '23503'),
  ('a check-in row', $$insert into checkins (event_id, member_id) values (%4$L, %5$L)$$, '42501');
grant select on foreign_inserts to anon, authenticated;

select throws_ok(format(stmt, tests.id('b_org'), tests.id('a_org'), tests.id('b_cat_full'),
    tests.id('a_running'), tests.id('a_m1')), errcode, null, 'user A cannot insert ' || description)
from foreign_inserts order by description;

select throws_ok(format($$update checkins set is_present = false where member_id = %L$$, tests.id('a_m2')),
  '42501', null, 'nobody changes check-ins directly, not even in the own organization');
select throws_ok(format($$update organizations set created_by = auth.uid() where id = %L$$, tests.id('a_org')),
  '42501', null, 'the creator of an organization is not changed afterwards');

-- the own organization: everything the office screens do
create temporary table own_writes (description text, stmt text);
insert into own_writes values
  ('save the organization data', $$update organizations set name = 'Neu', contact_city = 'Jena', theme_color = '#16A34A' where id = %1$L$$),
  ('add a category', $$insert into member_categories (organization_id, name, voting_right_type, voting_weight, color) values (%1$L, 'Jugend', 'partial', 1.5, '#D97706')$$),
  ('add a member', $$insert into members (organization_id, first_name, last_name, member_number) values (%1$L, 'Neu', 'Mitglied', generate_member_number(%1$L))$$),
  ('confirm a pending member', $$update members set is_confirmed = true where id = %2$L$$),
  ('plan an event', $$insert into events (organization_id, name, event_date, event_code, board_id, board_pin, checkin_id, checkin_pin) values (%1$L, 'Sitzung', '2026-05-01T18:00:00+01:00', generate_event_code(6), generate_event_code(6), generate_event_code(4), generate_event_code(6), generate_event_code(4))$$),
  ('finish the running event', $$update events set status = 'finished', is_active = false, finished_at = now() where id = %3$L$$),
  ('reject a pending member', $$delete from checkins where member_id = %2$L; delete from members where id = %2$L$$),
  ('delete a category', $$delete from member_categories where id = %4$L$$);
grant select on own_writes to anon, authenticated;

select lives_ok(format(stmt, tests.id('a_org'), tests.id('a_provisional'), tests.id('a_running'),
    tests.id('a_cat_none')), 'user A can ' || description)
from own_writes order by description;
select is(tests.affected(format($$delete from checkins where member_id = %L$$, tests.id('a_m2'))), 1::bigint,
  'user A can delete check-ins of its own members');
select is(tests.affected(format($$delete from organizations where id = %L$$, tests.id('a_org'))), 1::bigint,
  'user A can delete its organization');

-- onboarding: a new user creates an organization and links itself to it
select tests.as_admin();
insert into auth.users (email) values ('neu@test.example'), ('fremd@test.example');
select tests.put('new_user', (select id::text from auth.users where email = 'neu@test.example'));
select tests.put('other_user', (select id::text from auth.users where email = 'fremd@test.example'));
update organizations set industry = 'Politik', industry_party = 'SPD', contact_plz = '07743',
  is_landesverband = false where id = tests.id('b_org');

select tests.as_user(tests.id('new_user'));
select is(political_organization_exists('SPD', false, null, '07743'),
  true, 'a user without organization finds a political organization of the same party and place');
select is(tests.count_rows('select id from organizations where industry <> ''Politik'''), 0::bigint,
  'a user without organization sees no other organization');
select is(tests.count_rows('select id from organization_members'), 0::bigint,
  'a user without organization sees no links');

create temporary table created (id uuid);
grant all on created to authenticated;
select lives_ok($$with o as (
    insert into organizations (name, slug, industry, contact_salutation, contact_last_name, contact_email, contact_plz, contact_city)
    values ('Neuer Verein', 'neuer-verein', 'Kulturverein', 'Divers', 'Neu', 'neu@test.example', '01067', 'Dresden')
    returning *) insert into created select id from o$$,
  'a new user inserts an organization and reads the new row back');
select is((select count(*) from created), 1::bigint, 'the inserted organization comes back');
select tests.as_admin();
select tests.put('new_org', (select id::text from created));

select tests.as_user(tests.id('other_user'));
select throws_ok(format($$insert into organization_members (organization_id, user_id, role) values (%L, auth.uid(), 'org_admin')$$, tests.id('new_org')),
  '42501', null, 'another user cannot join an organization it did not create');
select is(tests.count_rows(format('select id from organizations where id = %L', tests.id('new_org'))), 0::bigint,
  'another user does not see the new organization');

select tests.as_user(tests.id('new_user'));
select throws_ok(format($$insert into organization_members (organization_id, user_id, role) values (%L, %L, 'org_admin')$$, tests.id('new_org'), tests.id('other_user')),
  '42501', null, 'the creator cannot link somebody else');
select throws_ok(format($$insert into organization_members (organization_id, user_id, role) values (%L, auth.uid(), 'owner')$$, tests.id('new_org')),
  '42501', null, 'the link is made with the role org_admin only');
select lives_ok(format($$insert into organization_members (organization_id, user_id, role) values (%L, auth.uid(), 'org_admin')$$, tests.id('new_org')),
  'the creator links itself as org_admin');
select results_eq($$select o.name from organization_members m join organizations o on o.id = m.organization_id where m.user_id = auth.uid()$$,
  $$values ('Neuer Verein')$$, 'the new user now loads its organization through its link');
select is(tests.count_rows($$select id from organizations where industry = 'Politik'$$), 0::bigint,
  'once linked, political organizations of others are no longer visible');

select tests.as_user(tests.id('other_user'));
select throws_ok(format($$insert into organization_members (organization_id, user_id, role) values (%L, auth.uid(), 'org_admin')$$, tests.id('b_org')),
  '42501', null, 'nobody joins an organization that already has users');

select * from finish();
rollback;
