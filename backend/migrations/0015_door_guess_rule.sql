-- Wrong guesses slow the guesser, not the door. A client that failed ten times within a
-- minute waits out that minute, whatever it tries next. Over all clients together a code
-- takes thirty failures a minute; beyond that only clients that have not failed on the
-- code within the minute are still heard, once each (a wrong try makes them clients that
-- failed). So a door that knows the right pair opens on its first try however many
-- others guess, while the guessers together get at most thirty tries a minute plus one
-- for every further client they bring. The hall display's board codes pass through the
-- same rule with their own names.

create or replace function private.guesses_exhausted(p_code text, p_client text)
returns boolean
language plpgsql volatile
set search_path = ''
as $$
declare
  v_client_failures bigint;
  v_code_failures bigint;
  v_client_failures_on_code bigint;
begin
  delete from private.checkin_failures where failed_at < now() - interval '1 day';
  -- Parallel guesses queue on the locks, so each count includes every earlier failure;
  -- codes are locked before clients, so the lock order never forms a cycle.
  perform pg_advisory_xact_lock(7311101, hashtext(p_code));
  perform pg_advisory_xact_lock(7311102, hashtext(p_client));

  select count(*) into v_client_failures from private.checkin_failures f
  where f.client_key = p_client and f.failed_at > now() - interval '1 minute';
  if v_client_failures >= 10 then
    return true;
  end if;

  select count(*), count(*) filter (where f.client_key = p_client)
  into v_code_failures, v_client_failures_on_code
  from private.checkin_failures f
  where f.checkin_id = p_code and f.failed_at > now() - interval '1 minute';
  return v_code_failures >= 30 and v_client_failures_on_code > 0;
end
$$;

revoke all on function private.guesses_exhausted(text, text) from public, anon, authenticated;
