-- Colleagues and their roles: what the board ('board', "Vorstand") and the office
-- ('office', "Büro") may read and change, the board that never empties, and a removed
-- colleague who loses the organization at once.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');
select tests.make_org('z');
insert into auth.users (email) values ('buero@test.example'), ('vorstand2@test.example');
select tests.put('a_office', (select id::text from auth.users where email = 'buero@test.example'));
select tests.put('a_board2', (select id::text from auth.users where email = 'vorstand2@test.example'));
insert into organization_members (organization_id, user_id, role)
values (tests.id('a_org'), tests.id('a_office'), 'office');
insert into organization_invitations (organization_id, email, role, code_hash)
values (tests.id('a_org'), 'neu@test.example', 'office', private.invitation_code_hash('AAAA-BBBB-CCCC'));
select tests.put('a_invitation', (select id::text from organization_invitations));

select is((select role from organization_members where user_id = tests.id('a_user')), 'board',
  'a link made as org_admin, as earlier programs do, is a board member');

-- Runs one statement as the user and undoes it: "rows n" for what it read or changed,
-- "refused <SQLSTATE>" when it was refused.
create function pg_temp.outcome(p_user uuid, p_sql text) returns text
language plpgsql as $$
declare
  n bigint;
  v text;
begin
  begin
    perform tests.as_user(p_user);
    execute p_sql;
    get diagnostics n = row_count;
    v := 'rows ' || n;
    raise exception using errcode = 'U0001';
  exception
    when sqlstate 'U0001' then null;
    when others then v := 'refused ' || sqlstate;
  end;
  perform tests.as_admin();
  return v;
end
$$;

create temporary table cases (what text, sql text, board text, office text);
insert into cases values
  ('read the organization', $$select * from organizations where id = tests.id('a_org')$$, 'rows 1', 'rows 1'),
  ('change the organization', $$update organizations set name = 'Neu' where id = tests.id('a_org')$$, 'rows 1', 'rows 0'),
  ('change the door lead time', $$update organizations set checkin_lead_minutes = 5 where id = tests.id('a_org')$$, 'rows 1', 'rows 0'),
  ('delete the organization', $$delete from organizations where id = tests.id('a_org')$$, 'rows 1', 'rows 0'),
  ('read another organization', $$select * from organizations where id = tests.id('z_org')$$, 'rows 0', 'rows 0'),
  ('read the colleague links', $$select * from organization_members$$, 'rows 2', 'rows 2'),
  ('change a link directly', $$update organization_members set role = 'board'$$, 'refused 42501', 'refused 42501'),
  ('delete a link directly', $$delete from organization_members$$, 'refused 42501', 'refused 42501'),
  ('link oneself to another organization',
    $$insert into organization_members (organization_id, user_id) values (tests.id('z_org'), auth.uid())$$,
    'refused 42501', 'refused 42501'),
  ('read the invitations', $$select id, email, role, expires_at from organization_invitations$$, 'rows 1', 'rows 0'),
  ('read an invitation''s code hash', $$select code_hash from organization_invitations$$, 'refused 42501', 'refused 42501'),
  ('list the colleagues', $$select * from list_colleagues()$$, 'rows 2', 'refused 42501'),
  ('invite a colleague', $$select invite_colleague('kollege@test.example', 'office')$$, 'rows 1', 'refused 42501'),
  ('withdraw an invitation', $$select withdraw_invitation(tests.id('a_invitation'))$$, 'rows 1', 'refused 42501'),
  ('change a colleague''s role', $$select set_colleague_role(tests.id('a_office'), 'board')$$, 'rows 1', 'refused 42501'),
  ('remove a colleague', $$select remove_colleague(tests.id('a_office'))$$, 'rows 1', 'refused 42501'),
  ('read members', $$select * from members where organization_id = tests.id('a_org')$$, 'rows 4', 'rows 4'),
  ('add a member', $$insert into members (organization_id, first_name, last_name) values (tests.id('a_org'), 'Neu', 'Mitglied')$$, 'rows 1', 'rows 1'),
  ('change a member', $$update members set first_name = 'Eva' where id = tests.id('a_m1')$$, 'rows 1', 'rows 1'),
  ('delete a member', $$delete from members where id = tests.id('a_m1')$$, 'rows 1', 'rows 1'),
  ('approve a pending member', $$update members set is_confirmed = true where id = tests.id('a_provisional')$$, 'rows 1', 'rows 1'),
  ('import members', $$select import_members(tests.id('a_org'), '[[2, "Ida", "Import", null, null, null, true]]')$$, 'rows 1', 'rows 1'),
  ('draw a member number', $$select generate_member_number(tests.id('a_org'))$$, 'rows 1', 'rows 1'),
  ('read categories', $$select * from member_categories where organization_id = tests.id('a_org')$$, 'rows 2', 'rows 2'),
  ('add a category', $$insert into member_categories (organization_id, name) values (tests.id('a_org'), 'Neu')$$, 'rows 1', 'rows 1'),
  ('change a category', $$update member_categories set name = 'Alt' where id = tests.id('a_cat_full')$$, 'rows 1', 'rows 1'),
  ('delete a category', $$delete from member_categories where id = tests.id('a_cat_full')$$, 'rows 1', 'rows 1'),
  ('read events', $$select * from events where organization_id = tests.id('a_org')$$, 'rows 3', 'rows 3'),
  ('add an event', $$insert into events (organization_id, name, event_date) values (tests.id('a_org'), 'Neu', '2026-05-01 19:00')$$, 'rows 1', 'rows 1'),
  ('change an event', $$update events set name = 'Umbenannt' where id = tests.id('a_planned')$$, 'rows 1', 'rows 1'),
  ('delete an event', $$delete from events where id = tests.id('a_planned')$$, 'rows 1', 'rows 1'),
  ('start an event', $$select start_event(tests.id('a_planned'))$$, 'rows 1', 'rows 1'),
  ('read check-ins', $$select * from checkins c join events e on e.id = c.event_id where e.organization_id = tests.id('a_org')$$, 'rows 2', 'rows 2'),
  ('delete check-ins', $$delete from checkins where member_id = tests.id('a_m2')$$, 'rows 1', 'rows 1'),
  ('record a quorum finding', $$select record_quorum_finding(tests.id('a_running'), 'Abstimmung')$$, 'rows 1', 'rows 1'),
  ('read the presence history', $$select * from checkin_ledger$$, 'rows 0', 'rows 0');

select results_eq(
  $$select what, pg_temp.outcome(tests.id('a_user'), sql), pg_temp.outcome(tests.id('a_office'), sql)
    from cases order by what$$,
  $$select what, board, office from cases order by what$$,
  'each role reaches what it may and nothing else');

-- The board that never empties
select tests.as_user(tests.id('a_user'));
select throws_ok($$select set_colleague_role(auth.uid(), 'office')$$, 'P0001',
  'Die Organisation braucht mindestens ein Mitglied im Vorstand.',
  'the only board member cannot step down to the office');
select throws_ok($$select remove_colleague(auth.uid())$$, 'P0001',
  'Die Organisation braucht mindestens ein Mitglied im Vorstand.',
  'nor remove itself');
select tests.as_admin();
select throws_ok(format($$delete from organization_members where user_id = %L$$, tests.id('a_user')), 'P0001',
  null, 'nor can the administrator take the last board member away');
select throws_ok($$select set_colleague_role(tests.id('a_office'), 'owner')$$, '42501', null,
  'without a signed-in board member nothing is changed');

select tests.as_user(tests.id('a_user'));
select lives_ok($$select set_colleague_role(tests.id('a_office'), 'board')$$, 'the board promotes the office colleague');
select lives_ok($$select set_colleague_role(auth.uid(), 'office')$$, 'with a second board member one may step down');
select tests.as_user(tests.id('a_office'));
select throws_ok($$select set_colleague_role(tests.id('a_office'), 'office')$$, 'P0001', null,
  'and the remaining one is the last again');
select throws_ok($$select set_colleague_role(tests.id('a_user'), 'chef')$$, '22023', null, 'unknown roles are refused');
select throws_ok($$select remove_colleague(tests.id('z_user'))$$, 'P0001',
  'Diese Person gehört nicht mehr zu deiner Organisation.', 'a user of another organization is not touched');
select tests.as_admin();
select is((select role from organization_members where user_id = tests.id('z_user')), 'board', 'and keeps its role');
select lives_ok(format($$delete from auth.users where id = %L$$, tests.id('a_office')),
  'deleting the account of the last board member is not held up');
select lives_ok(format($$delete from organizations where id = %L$$, tests.id('z_org')),
  'deleting an organization takes its board with it');

-- A removed colleague: the access token it still holds reaches nothing
select tests.as_admin();
select tests.make_org('r');
insert into auth.users (email) values ('weg@test.example');
select tests.put('r_office', (select id::text from auth.users where email = 'weg@test.example'));
insert into organization_members (organization_id, user_id, role) values (tests.id('r_org'), tests.id('r_office'), 'office');
select tests.as_user(tests.id('r_user'));
select lives_ok($$select remove_colleague(tests.id('r_office'))$$, 'the board removes the colleague');
select tests.as_user(tests.id('r_office'));
select is(tests.count_rows('select * from members'), 0::bigint, 'the removed colleague reads no member any more');
select is(tests.count_rows('select * from events'), 0::bigint, 'nor an event');
select is(tests.count_rows('select * from organizations'), 0::bigint, 'nor the organization');
select throws_ok(format($$insert into members (organization_id, first_name, last_name) values (%L, 'X', 'Y')$$, tests.id('r_org')),
  '42501', null, 'and adds no member');

select tests.as_admin();
select * from finish();
rollback;
