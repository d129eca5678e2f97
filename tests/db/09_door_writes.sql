-- What the door reads of the members and what it may write: the screens' columns, one
-- provisional member per request with a number reserved for it, at a bounded rate.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');
select tests.make_org('b');
update members set email = 'erika@a.example', nfc_uid = '04AAAAAAAAAAAA' where id = tests.id('a_m1');
-- a number the office reserved for B
insert into private.member_number_reservations (organization_id, member_number) values (tests.id('b_org'), '7777');

create temporary table door_columns (col text, readable boolean);
insert into door_columns values
  ('id', true), ('organization_id', true), ('first_name', true), ('last_name', true),
  ('member_number', true), ('category_id', true), ('is_active', true),
  ('email', false), ('nfc_uid', false), ('created_at', false), ('is_confirmed', false), ('*', false);
grant select on door_columns to anon;

select tests.as_kiosk_of('a_running');
select case when readable
  then lives_ok(format('select %s from members', col), 'the door reads members.' || col)
  else throws_ok(format('select %s from members', col), '42501', null, 'the door cannot read members.' || col) end
from door_columns order by col;
select throws_ok($$select id from members where email like '%@%'$$, '42501', null,
  'the door cannot filter by e-mail address');
select throws_ok($$select id from members where nfc_uid is not null$$, '42501', null,
  'the door cannot filter by card UID');

-- %1$L: A
create temporary table door_write_refusals (description text, stmt text, errmsg text);
insert into door_write_refusals values
  ('create two members in one request', $$insert into members (organization_id, first_name, last_name, member_number, is_confirmed)
     values (%1$L, 'Eve', 'E', generate_member_number(%1$L), false), (%1$L, 'Fritz', 'F', generate_member_number(%1$L), false)$$, 'permission denied: der Einlass legt ein Mitglied je Anfrage an'),
  ('create a member with a number nobody reserved', $$insert into members (organization_id, first_name, last_name, member_number, is_confirmed)
     values (%1$L, 'Eve', 'E', '99999', false)$$, 'permission denied: die Mitgliedsnummer wurde nicht für den Einlass vergeben'),
  ('create a member with the number of a member', $$insert into members (organization_id, first_name, last_name, member_number, is_confirmed)
     values (%1$L, 'Eve', 'E', 'A-1', false)$$, 'permission denied: die Mitgliedsnummer wurde nicht für den Einlass vergeben'),
  ('create a member with a number reserved for another organization', $$insert into members (organization_id, first_name, last_name, member_number, is_confirmed)
     values (%1$L, 'Eve', 'E', '7777', false)$$, 'permission denied: die Mitgliedsnummer wurde nicht für den Einlass vergeben'),
  ('create a member without a number', $$insert into members (organization_id, first_name, last_name, is_confirmed)
     values (%1$L, 'Eve', 'E', false)$$, 'permission denied: die Mitgliedsnummer wurde nicht für den Einlass vergeben'),
  ('send an e-mail address', $$insert into members (organization_id, first_name, last_name, member_number, is_confirmed, email)
     values (%1$L, 'Eve', 'E', generate_member_number(%1$L), false, 'eve@example.org')$$, 'permission denied for table members'),
  ('send a creation time', $$insert into members (organization_id, first_name, last_name, member_number, is_confirmed, created_at)
     values (%1$L, 'Eve', 'E', generate_member_number(%1$L), false, '2001-01-01')$$, 'permission denied for table members');
grant select on door_write_refusals to anon;

select throws_ok(format(stmt, tests.id('a_org')), '42501', errmsg, 'the door cannot ' || description)
from door_write_refusals order by description;
select is(tests.affected(format($$update members set nfc_uid = '04BBBBBBBBBBBB' where id = %L$$, tests.id('b_m1'))), 0::bigint,
  'the door does not reach a member of another organization');

create temporary table numbers (member_number text);
grant select, insert on numbers to anon;
insert into numbers select generate_member_number(tests.id('a_org'));
select lives_ok(format($$insert into members (organization_id, first_name, last_name, member_number, is_confirmed)
    values (%L, 'Tina', 'Tür', %L, false)$$, tests.id('a_org'), (select member_number from numbers)),
  'the door creates a provisional member with a number reserved for it');
select throws_ok(format($$insert into members (organization_id, first_name, last_name, member_number, is_confirmed)
    values (%L, 'Tom', 'Tür', %L, false)$$, tests.id('a_org'), (select member_number from numbers)), '42501', null,
  'the door cannot use a reserved number twice');

select tests.as_admin();
select results_eq(format($$select email, is_confirmed, is_active, created_at = now() from members
    where organization_id = %L and member_number = %L$$, tests.id('a_org'), (select member_number from numbers)),
  $$values (null::text, false, true, true)$$, 'the door''s member has no e-mail address, waits for confirmation and was created now');

-- at most 20 new members per event in 10 minutes; the one above is the first
create function pg_temp.door_member(p_org uuid, p_name text) returns bigint
language plpgsql as $fn$
begin
  return tests.affected(format($$insert into members (organization_id, first_name, last_name, member_number, is_confirmed)
    values (%L, 'Gast', %L, generate_member_number(%L), false)$$, p_org, p_name, p_org));
end
$fn$;

select tests.as_kiosk_of('a_running');
select is(sum(pg_temp.door_member(tests.id('a_org'), 'Nummer ' || i)), 19::numeric,
  'the door creates 20 members in 10 minutes')
from generate_series(2, 20) i;
select throws_ok(format($$select pg_temp.door_member(%L, 'Nummer 21')$$, tests.id('a_org')), 'P0001',
  'Zu viele neue Mitglieder am Einlass: höchstens 20 in 10 Minuten.', 'the door''s 21st member in 10 minutes is refused');
select tests.as_admin();
update private.door_member_log set created_at = created_at - interval '11 minutes';
select tests.as_kiosk_of('a_running');
select is(pg_temp.door_member(tests.id('a_org'), 'Nummer 21'), 1::bigint, 'after 10 minutes the door creates members again');
select tests.as_kiosk_of('b_running');
select is(pg_temp.door_member(tests.id('b_org'), 'Nummer 1'), 1::bigint, 'the bound of one event leaves other doors alone');

select tests.as_admin();
select * from finish();
rollback;
