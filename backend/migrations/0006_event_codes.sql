-- The server draws the access codes of every event an API caller creates, and nobody
-- changes them afterwards. A caller who chose its own pair could otherwise learn from
-- the unique index whether another event already holds it.

create or replace function private.free_event_codes()
returns table (event_code text, board_id text, board_pin text, checkin_id text, checkin_pin text)
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_event_code text;
  v_board_id text;
  v_checkin_id text;
begin
  -- Event creations queue here until commit, so the check below sees every other
  -- event's codes and the unique check-in pair is never hit.
  perform pg_advisory_xact_lock(7311104, 0);
  loop
    v_event_code := private.random_code(6);
    v_board_id := private.random_code(6);
    v_checkin_id := private.random_code(6);
    -- as generate_event_code: a six-character code is unique among unfinished events
    exit when v_event_code <> v_board_id and v_event_code <> v_checkin_id
      and v_board_id <> v_checkin_id
      and not exists (
        select 1 from public.events e
        where e.status <> 'finished'
          and (e.event_code in (v_event_code, v_board_id, v_checkin_id)
               or e.board_id in (v_event_code, v_board_id, v_checkin_id)
               or e.checkin_id in (v_event_code, v_board_id, v_checkin_id)));
  end loop;
  return query select v_event_code, v_board_id, private.random_code(4), v_checkin_id,
    private.random_code(4);
end
$$;

create or replace function private.draw_event_codes()
returns trigger
language plpgsql
set search_path = ''
as $$
declare
  v_codes record;
begin
  -- Fixtures and maintenance as the owner keep the codes they bring.
  if current_user not in ('anon', 'authenticated', 'service_role')
     and new.event_code is not null and new.board_id is not null and new.board_pin is not null
     and new.checkin_id is not null and new.checkin_pin is not null then
    return new;
  end if;
  select * into v_codes from private.free_event_codes();
  new.event_code := v_codes.event_code;
  new.board_id := v_codes.board_id;
  new.board_pin := v_codes.board_pin;
  new.checkin_id := v_codes.checkin_id;
  new.checkin_pin := v_codes.checkin_pin;
  return new;
end
$$;

revoke all on function private.free_event_codes(), private.draw_event_codes() from public;
grant execute on function private.free_event_codes(), private.draw_event_codes()
  to anon, authenticated, service_role;

create trigger events_draw_codes
  before insert on public.events
  for each row execute function private.draw_event_codes();

revoke update on public.events from authenticated, service_role;
grant update (organization_id, name, description, location, event_date, quorum_percentage,
  quorum_plus_one, member_count, status, is_active, finished_at, delete_at, created_at)
  on public.events to authenticated, service_role;
