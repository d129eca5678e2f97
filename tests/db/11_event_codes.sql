-- The server draws an event's access codes, whatever the client sends, and nobody
-- changes them: a chosen pair would tell whether another event already holds it.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');
select tests.make_org('b');

-- %1$s: the codes sent
create temporary table sent_codes (description text, event_code text, board_id text, board_pin text,
  checkin_id text, checkin_pin text);
insert into sent_codes
  select 'the check-in pair of another organization''s running event', event_code, board_id, board_pin, checkin_id, checkin_pin
    from events where id = tests.id('b_running')
  union all
  select 'the check-in pair of another organization''s planned event', event_code, board_id, board_pin, checkin_id, checkin_pin
    from events where id = tests.id('b_planned')
  union all
  select 'codes of its own choosing', 'AAAAAA', 'BBBBBB', 'CCCC', 'DDDDDD', 'EEEE'
  union all
  select 'no codes', null, null, null, null, null;
grant select on sent_codes to authenticated;

create temporary table created (description text, event_code text, board_id text, board_pin text,
  checkin_id text, checkin_pin text);
grant select, insert on created to authenticated;

create function pg_temp.create_event(p_description text) returns void
language plpgsql as $$
declare
  v events%rowtype;
begin
  insert into events (organization_id, name, event_date, event_code, board_id, board_pin, checkin_id, checkin_pin)
  select tests.id('a_org'), 'Neu', '2026-05-01 19:00', s.event_code, s.board_id, s.board_pin, s.checkin_id, s.checkin_pin
  from sent_codes s where s.description = p_description
  returning * into v;
  insert into created values (p_description, v.event_code, v.board_id, v.board_pin, v.checkin_id, v.checkin_pin);
end
$$;

select tests.as_user(tests.id('a_user'));
select lives_ok(format('select pg_temp.create_event(%L)', description), 'an event is created when the client sends ' || description)
from sent_codes order by description;
select is(
  (select count(*) from created c join sent_codes s using (description)
   where c.event_code ~ '^[0-9A-Z]{6}$' and c.board_id ~ '^[0-9A-Z]{6}$' and c.board_pin ~ '^[0-9A-Z]{4}$'
     and c.checkin_id ~ '^[0-9A-Z]{6}$' and c.checkin_pin ~ '^[0-9A-Z]{4}$'
     and c.event_code is distinct from s.event_code and c.board_id is distinct from s.board_id
     and c.checkin_id is distinct from s.checkin_id),
  4::bigint, 'the server replaces every code the client sent with codes of its own');

select tests.as_admin();
select is((select max(n) from (select count(*) as n from (
      select checkin_id as code from events where status <> 'finished'
      union all select event_code from events where status <> 'finished'
      union all select board_id from events where status <> 'finished') c group by code) g),
  1::bigint, 'no six-character code is held twice among unfinished events');

-- %1$L: A's planned event
create temporary table code_updates (col text, value text);
insert into code_updates values
  ('event_code', 'AAAAAA'), ('board_id', 'BBBBBB'), ('board_pin', 'CCCC'), ('checkin_id', 'DDDDDD'), ('checkin_pin', 'EEEE');
grant select on code_updates to authenticated;

select tests.as_user(tests.id('a_user'));
select throws_ok(format('update events set %I = %L where id = %L', col, value, tests.id('a_planned')), '42501', null,
  'the office cannot change events.' || col)
from code_updates order by col;
select is(tests.affected(format($$update events set name = 'Umbenannt', member_count = 12 where id = %L$$, tests.id('a_planned'))),
  1::bigint, 'the office still changes the other fields of its event');

select tests.as_admin();
select * from finish();
rollback;
