-- The gateway sends a function call and its commit in one round trip. An answer too large for
-- the gateway to deliver must then undo what the call changed, so the size is checked inside
-- the call's own transaction: the failure aborts it and the commit becomes a rollback.
create function private.answer_within_limit(answer text, max_bytes bigint)
returns text
language plpgsql immutable parallel safe
set search_path = ''
as $$
begin
  if octet_length(answer) > max_bytes then
    -- Class 54: a program limit was exceeded; the gateway answers with its own message.
    raise exception 'answer of % bytes exceeds the limit of % bytes', octet_length(answer), max_bytes
      using errcode = '54T01';
  end if;
  return answer;
end
$$;

revoke all on function private.answer_within_limit(text, bigint) from public;
grant execute on function private.answer_within_limit(text, bigint)
  to anon, authenticated, service_role;
