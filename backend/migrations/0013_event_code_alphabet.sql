-- Access codes are read off a screen or a sheet and typed in at the door, so new codes
-- leave out the characters people confuse there: I and 1, O and 0, S and 5, and B and 8.
-- Z and 2 stay: they differ clearly in the monospaced type the codes are shown in, and
-- every character dropped makes the four-character PINs easier to guess.
-- Codes drawn before keep working: the door compares what is typed, upper-cased, with the
-- stored code, and the columns still accept every digit and capital letter.

create or replace function private.random_code(p_length integer)
returns text
language plpgsql volatile
set search_path = ''
as $$
declare
  alphabet constant text := '234679ACDEFGHJKLMNPQRTUVWXYZ';
  result text := '';
  bytes bytea;
  b integer;
  i integer;
begin
  while char_length(result) < p_length loop
    bytes := extensions.gen_random_bytes(32);
    for i in 0 .. 31 loop
      b := get_byte(bytes, i);
      -- 252 = 9 * 28: rejecting the rest keeps every character equally likely
      if b < 252 then
        result := result || substr(alphabet, b % 28 + 1, 1);
        exit when char_length(result) = p_length;
      end if;
    end loop;
  end loop;
  return result;
end
$$;

-- generate_event_code and the codes every new event gets both draw from random_code;
-- their signatures, grants and uniqueness rules stay as they are.
revoke all on function private.random_code(integer) from public;
grant execute on function private.random_code(integer) to service_role;
