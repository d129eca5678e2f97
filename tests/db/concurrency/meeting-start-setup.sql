-- Kept (committed) for the parallel doors: organization D with nothing running and two
-- due planned meetings, and a log of what every door got back.
\set ON_ERROR_STOP on
set client_min_messages = warning;
begin;
select tests.make_org('d');
update public.events set status = 'finished', is_active = false, finished_at = now()
where id = tests.id('d_running');
select tests.add_event('d', 'second', 'planned');
create table tests.start_log (id bigserial primary key, meeting text not null, answer jsonb not null);
grant usage on sequence tests.start_log_id_seq to anon;
grant insert on tests.start_log to anon;
commit;
