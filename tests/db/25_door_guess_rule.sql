-- Guessing stays slow, but other clients' wrong guesses never keep a door that knows the
-- right pair shut: per client ten failures a minute, per code thirty from all clients,
-- after which only clients without a failure on the code are heard, once each.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');
select tests.put('a_board_id', (select board_id from events where id = tests.id('a_running')));
select tests.put('a_board_pin', (select board_pin from events where id = tests.id('a_running')));

-- as the gateway passes the client: the first address of x-forwarded-for
create function pg_temp.try(p_kind text, p_client text, p_id text, p_pin text) returns text
language plpgsql as $$
declare
  v_answer jsonb;
begin
  perform tests.as_anon();
  perform set_config('request.headers', json_build_object('x-forwarded-for', p_client)::text, true);
  perform set_config('response.status', '', true);
  v_answer := case p_kind
    when 'door' then public.open_checkin(p_id, p_pin)::jsonb
    else public.board_figures(p_id, p_pin)::jsonb end;
  if v_answer ? 'key' or v_answer ? 'present' then
    return 'opens';
  end if;
  return (v_answer ->> 'error') || coalesce(nullif(' ' || current_setting('response.status', true), ' '), '');
end
$$;

create function pg_temp.right_pair(p_kind text) returns text[]
language sql as $$
  select case p_kind
    when 'door' then array[tests.fx('a_running_checkin_id'), tests.fx('a_running_checkin_pin')]
    else array[tests.fx('a_board_id'), tests.fx('a_board_pin')] end
$$;

create function pg_temp.guess(p_kind text, p_client text, p_times int) returns setof text
language sql as $$
  select pg_temp.try(p_kind, p_client, (pg_temp.right_pair(p_kind))[1], 'W' || lpad(i::text, 3, '0'))
  from generate_series(1, p_times) i
$$;

create function pg_temp.right(p_kind text, p_client text) returns text
language sql as $$
  select pg_temp.try(p_kind, p_client, (pg_temp.right_pair(p_kind))[1], (pg_temp.right_pair(p_kind))[2])
$$;

create temporary table answers (kind text, step text, answer text);
grant select, insert on answers to anon;

-- The same story for the door's check-in pair and the hall display's board pair.
create function pg_temp.story(p_kind text) returns void
language plpgsql as $$
begin
  -- one client: ten wrong tries are heard, then it waits, even with the right pair
  insert into answers select p_kind, 'one client, tries 1-10',
    string_agg(distinct g, ',') from pg_temp.guess(p_kind, '203.0.113.1', 10) g;
  insert into answers values (p_kind, 'one client, the right pair after ten failures',
    pg_temp.right(p_kind, '203.0.113.1'));
  insert into answers values (p_kind, 'a client without failures, the right pair while another guesses',
    pg_temp.right(p_kind, '203.0.113.50'));

  -- three more clients bring the code to thirty failures in the minute
  insert into answers select p_kind, 'more clients, tries 11-30',
    string_agg(distinct g, ',')
    from (select pg_temp.guess(p_kind, '203.0.113.2', 10) g
          union all select pg_temp.guess(p_kind, '203.0.113.3', 9) g
          union all select pg_temp.guess(p_kind, '203.0.113.5', 1) g) s;
  insert into answers values (p_kind, 'a client with one failure on the exhausted code, the right pair',
    pg_temp.right(p_kind, '203.0.113.3'));
  insert into answers values (p_kind, 'a new client on the exhausted code, a wrong pair',
    pg_temp.try(p_kind, '203.0.113.4', (pg_temp.right_pair(p_kind))[1], 'W999'));
  insert into answers values (p_kind, 'the same new client, its second try',
    pg_temp.right(p_kind, '203.0.113.4'));
  insert into answers values (p_kind, 'a door without failures, the right pair on the exhausted code',
    pg_temp.right(p_kind, '203.0.113.51'));
  perform tests.as_admin();
end
$$;

select pg_temp.story('door');
select pg_temp.story('board');

select tests.as_admin();
create temporary table expected (step text, answer text);
insert into expected values
  ('one client, tries 1-10', 'not_found'),
  ('one client, the right pair after ten failures', 'too_many_attempts 429'),
  ('a client without failures, the right pair while another guesses', 'opens'),
  ('more clients, tries 11-30', 'not_found'),
  ('a client with one failure on the exhausted code, the right pair', 'too_many_attempts 429'),
  ('a new client on the exhausted code, a wrong pair', 'not_found'),
  ('the same new client, its second try', 'too_many_attempts 429'),
  ('a door without failures, the right pair on the exhausted code', 'opens');

select results_eq(
  $$select step, answer from answers where kind = 'door' order by step$$,
  $$select step, answer from expected order by step$$,
  'check-in pair: each guesser waits after its failures, a door without failures opens');
select results_eq(
  $$select step, answer from answers where kind = 'board' order by step$$,
  $$select step, answer from expected order by step$$,
  'board pair: the same rule');

select results_eq(
  $$select count(*) from private.checkin_failures where checkin_id = 'board:' || tests.fx('a_board_id')$$,
  $$values (31::bigint)$$,
  'beyond thirty failures a code hears each further client once');
select is(
  (select count(*) from private.checkin_failures where client_key in ('203.0.113.50', '203.0.113.51')),
  0::bigint, 'a right pair is no failure');

-- After the minute everyone is heard again.
update private.checkin_failures set failed_at = failed_at - interval '61 seconds';
select is(pg_temp.right('door', '203.0.113.1'), 'opens', 'after a minute the guesser''s right pair opens');
select is(pg_temp.right('board', '203.0.113.3'), 'opens', 'after a minute the board opens for every client');

select tests.as_admin();
select * from finish();
rollback;
