-- An invitation queues one mail with its code to the invited address; the queue is the
-- sender's alone, and a replaced, withdrawn or accepted invitation takes its undelivered
-- mail along.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');
update organizations set name = 'Schützenverein Tal' where id = tests.id('a_org');

create temporary table issued (key text primary key, answer json);
grant all on issued to authenticated;
create function pg_temp.invite(p_key text, p_email text, p_role text) returns void
language sql as $$
  insert into issued values (p_key, public.invite_colleague(p_email, p_role))
  on conflict (key) do update set answer = excluded.answer
$$;
create function pg_temp.answer(p_key text, p_field text) returns text
language sql as $$ select answer ->> p_field from issued where key = p_key $$;

select tests.as_user(tests.id('a_user'));
select pg_temp.invite('office', 'Kollegin@Test.Example', 'office');
select tests.as_admin();

select is(tests.count_rows('select 1 from private.mail_queue'), 1::bigint, 'inviting queues exactly one mail');
select results_eq(
  $$select kind, to_address, subject, invitation_id::text from private.mail_queue$$,
  format($$values ('invitation'::text, 'kollegin@test.example'::text,
    'Einladung zu Schützenverein Tal in Tessaro'::text, %L::text)$$, pg_temp.answer('office', 'id')),
  'to the invited address, naming the organization');

create temporary table body_cases (needle text, what text);
insert into body_cases values
  (pg_temp.answer('office', 'code'), 'the code as shown to the inviter'),
  ('„Schützenverein Tal“', 'the organization'),
  ('Rolle „Büro“', 'the role'),
  ('im Einrichtungsschritt „Einladung annehmen“ wählen und den Code eingeben', 'how to accept'),
  (to_char(pg_temp.answer('office', 'expires_at')::timestamptz at time zone 'Europe/Berlin', 'DD.MM.YYYY'),
    'the date it is valid until');
select ok(strpos((select body from private.mail_queue), c.needle) > 0, 'the mail names ' || c.what)
from body_cases c;
select ok(starts_with((select body from private.mail_queue),
    E'Hallo,\n\n' || private.user_label(tests.id('a_user')) || ' lädt dich ein'),
  'and who invited');

-- Replacing and withdrawing leave no mail with a code that no longer works.
select tests.as_user(tests.id('a_user'));
select pg_temp.invite('again', 'kollegin@test.example', 'board');
select tests.as_admin();
select results_eq(
  $$select strpos(body, 'Rolle „Vorstand“') > 0, strpos(body, (select answer ->> 'code' from issued where key = 'again')) > 0
    from private.mail_queue$$,
  $$values (true, true)$$,
  'a new invitation to the same address replaces the queued mail');
select tests.as_user(tests.id('a_user'));
select withdraw_invitation(pg_temp.answer('again', 'id')::uuid);
select tests.as_admin();
select is(tests.count_rows('select 1 from private.mail_queue'), 0::bigint, 'a withdrawn invitation drops its mail');

select tests.as_user(tests.id('a_user'));
select pg_temp.invite('accepted', 'kollegin@test.example', 'office');
select tests.as_admin();
insert into auth.users (email, email_confirmed_at) values ('kollegin@test.example', now());
select tests.as_user((select id from auth.users where email = 'kollegin@test.example'));
select is(accept_invitation(pg_temp.answer('accepted', 'code')) ->> 'role', 'office', 'the colleague accepts');
select tests.as_admin();
select is(tests.count_rows('select 1 from private.mail_queue'), 0::bigint, 'and the mail with the used code is dropped');

select tests.as_user(tests.id('a_user'));
select pg_temp.invite('kept', 'dritte@test.example', 'office');
select tests.as_admin();

-- Nobody but the sender reads or changes the queue.
create temporary table access_cases (who text, statement text);
insert into access_cases
select w.who, s.statement
from (values ('anon'), ('authenticated')) w (who),
     (values ('select * from private.mail_queue'),
             ('delete from private.mail_queue'),
             ($$insert into private.mail_queue (kind, to_address, subject, body) values ('invitation', 'x@y.z', 's', 'b')$$))
       s (statement);

create function pg_temp.refused(p_who text, p_statement text) returns text
language plpgsql as $$
declare v text;
begin
  if p_who = 'anon' then perform tests.as_anon(); else perform tests.as_user(tests.id('a_user')); end if;
  v := tap.throws_ok(p_statement, '42501', null, p_who || ' may not: ' || p_statement);
  perform tests.as_admin();
  return v;
end
$$;
select pg_temp.refused(c.who, c.statement) from access_cases c;
select is(tests.count_rows('select 1 from private.mail_queue'), 1::bigint, 'the queued mail is untouched');

-- The local gateway takes it as its own role.
select from set_config('role', 'tessaro_auth_admin', true);
with taken as (delete from private.mail_queue returning to_address)
select from (select set_config('test.taken', string_agg(to_address, ','), true) from taken) s;
select from set_config('role', 'none', true);
select is(current_setting('test.taken'), 'dritte@test.example', 'the gateway''s role takes the mail off the queue');
select is(tests.count_rows('select 1 from private.mail_queue'), 0::bigint, 'and the queue is empty');

select * from finish();
rollback;
