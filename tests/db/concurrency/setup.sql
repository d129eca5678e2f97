-- Kept (committed) for the parallel sessions: organization C with 200 members
-- K1..K200 at its running event, and logs of what every session got back.
\set ON_ERROR_STOP on
set client_min_messages = warning;
begin;
select tests.make_org('c');
insert into public.members (organization_id, first_name, last_name, member_number)
select tests.id('c_org'), 'Gast', 'Nummer ' || i, 'K' || i from generate_series(1, 200) i;

create sequence tests.pick;
create table tests.toggle_log (id bigserial primary key, run text not null, result jsonb not null);
create table tests.number_log (id bigserial primary key, member_number text not null);
grant usage on sequence tests.pick, tests.toggle_log_id_seq, tests.number_log_id_seq to anon;
grant insert on tests.toggle_log, tests.number_log to anon;
-- the door opened once; every session presents its key
select tests.put('c_door_key',
  public.open_checkin(tests.fx('c_running_checkin_id'), tests.fx('c_running_checkin_pin')) ->> 'key');
commit;

select format('-D event=%s -D org=%s -D cid=%s -D cpin=%s', tests.id('c_running'), tests.id('c_org'),
  tests.fx('c_running_checkin_id'), tests.fx('c_running_checkin_pin'));
