-- Invitations: a code shown once, kept hashed, good for seven days and one use, for the
-- invited address only; wrong codes are throttled per account.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');
select tests.make_org('b');
insert into auth.users (email, email_confirmed_at) values
  ('kollegin@test.example', now()), ('fremd@test.example', now()), ('rater@test.example', now());
select tests.put(split_part(email, '@', 1), id::text) from auth.users where email like '%@test.example'
  and email in ('kollegin@test.example', 'fremd@test.example', 'rater@test.example');

create temporary table issued (key text primary key, answer json);
grant all on issued to authenticated;
create function pg_temp.invite(p_key text, p_email text, p_role text) returns void
language sql as $$
  insert into issued values (p_key, public.invite_colleague(p_email, p_role))
  on conflict (key) do update set answer = excluded.answer
$$;
create function pg_temp.code(p_key text) returns text
language sql as $$ select answer ->> 'code' from issued where key = p_key $$;
create function pg_temp.accept(p_user text, p_code text) returns text
language plpgsql as $$
declare v json;
begin
  perform tests.as_user(tests.id(p_user));
  v := public.accept_invitation(p_code);
  perform tests.as_admin();
  return coalesce(v ->> 'error', v ->> 'role');
end
$$;

select tests.as_user(tests.id('a_user'));
select lives_ok($$select pg_temp.invite('office', '  Kollegin@Test.Example ', 'office')$$, 'the board invites a colleague');
select matches(pg_temp.code('office'), '^[2-9A-Z]{4}-[2-9A-Z]{4}-[2-9A-Z]{4}$', 'and sees the code once, in three groups');
select tests.as_admin();
select results_eq(
  $$select email, role, expires_at - created_at, code_hash <> convert_to(pg_temp.code('office'), 'UTF8')
    from organization_invitations$$,
  $$values ('kollegin@test.example'::text, 'office'::text, interval '7 days', true)$$,
  'the invitation keeps the address in lower case, the role, seven days and only the code''s hash');

select tests.as_user(tests.id('a_user'));
select throws_ok($$select invite_colleague('a@test.example', 'office')$$, 'P0001',
  'Diese Person gehört bereits zu deiner Organisation.', 'a colleague already there is not invited again');
select throws_ok($$select invite_colleague('keine-adresse', 'office')$$, '22023', null, 'an address that is none is refused');
select throws_ok($$select invite_colleague('x@test.example', 'admin')$$, '22023', null, 'an unknown role is refused');

select is(pg_temp.accept('fremd', pg_temp.code('office')), 'wrong_email', 'the code works only for the invited address');
select is(pg_temp.accept('b_user', pg_temp.code('office')), 'has_organization',
  'an account of another organization cannot take a second one');
select is(pg_temp.accept('kollegin', 'WRON-GCOD-E222'), 'invalid', 'a wrong code is told apart');
select is(pg_temp.accept('kollegin', lower(replace(pg_temp.code('office'), '-', ' '))), 'office',
  'the invited colleague joins with the code, typed in lower case and with blanks');
select results_eq(
  format($$select organization_id, role from organization_members where user_id = %L$$, tests.id('kollegin')),
  format($$values (%L::uuid, 'office'::text)$$, tests.id('a_org')),
  'as a colleague of the inviting organization in the invited role');
select isnt((select accepted_at from organization_invitations where email = 'kollegin@test.example'), null,
  'the invitation is used up');

select tests.as_user(tests.id('a_user'));
select lives_ok($$select remove_colleague(tests.id('kollegin'))$$, 'the colleague is removed again');
select is(pg_temp.accept('kollegin', pg_temp.code('office')), 'used', 'and a used code does not bring her back');

-- A new invitation to the same address replaces the open one; a withdrawn one is gone.
select tests.as_user(tests.id('a_user'));
select pg_temp.invite('first', 'fremd@test.example', 'board');
select pg_temp.invite('second', 'fremd@test.example', 'board');
select is(tests.count_rows($$select 1 from organization_invitations where email = 'fremd@test.example'$$), 1::bigint,
  'inviting an address again leaves one open invitation');
select is(pg_temp.accept('fremd', pg_temp.code('first')), 'invalid', 'the replaced code no longer works');
select tests.as_user(tests.id('a_user'));
select lives_ok(format($$select withdraw_invitation(%L)$$, (select answer ->> 'id' from issued where key = 'second')),
  'the board withdraws the invitation');
select throws_ok(format($$select withdraw_invitation(%L)$$, (select answer ->> 'id' from issued where key = 'second')),
  'P0001', 'Diese Einladung ist nicht mehr offen.', 'a withdrawn invitation cannot be withdrawn twice');
select is(pg_temp.accept('fremd', pg_temp.code('second')), 'invalid', 'a withdrawn code no longer works');

select tests.as_user(tests.id('a_user'));
select pg_temp.invite('late', 'fremd@test.example', 'office');
select tests.as_admin();
update organization_invitations set expires_at = now() - interval '1 second' where email = 'fremd@test.example';
select is(pg_temp.accept('fremd', pg_temp.code('late')), 'expired', 'an expired code is told apart');

-- Guessing: ten wrong codes within a minute, then even a right one waits.
select tests.as_user(tests.id('b_user'));
select pg_temp.invite('guessed', 'rater@test.example', 'office');
select is(array_agg(pg_temp.accept('rater', 'AAAA-AAAA-AA' || n)), array_fill('invalid'::text, array[10]),
  'ten wrong codes are each told wrong')
from generate_series(10, 19) n;
select is(pg_temp.accept('rater', pg_temp.code('guessed')), 'too_many_attempts', 'then the account has to wait');
select is(pg_temp.accept('kollegin', 'AAAA-AAAA-AAAA'), 'invalid', 'another account is still heard');
select tests.as_admin();
update private.checkin_failures set failed_at = failed_at - interval '2 minutes' where client_key like 'invitation:%';
select is(pg_temp.accept('rater', pg_temp.code('guessed')), 'office', 'a minute later the right code works');

select tests.as_anon();
select throws_ok($$select accept_invitation('AAAA-AAAA-AAAA')$$, '42501', null, 'nobody signed in accepts nothing');
select throws_ok($$select invite_colleague('x@test.example', 'office')$$, '42501', null, 'nor invites');

select tests.as_admin();
select * from finish();
rollback;
