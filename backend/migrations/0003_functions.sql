-- The three server functions the screens call. They run as their owner and check
-- the caller themselves, with the same office/kiosk rules as the policies.

create extension if not exists pgcrypto with schema extensions;

-- Digits and capital letters only: the kiosk upper-cases what the operator types.
create or replace function private.random_code(p_length integer)
returns text
language plpgsql volatile
set search_path = ''
as $$
declare
  alphabet constant text := '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ';
  result text := '';
  bytes bytea;
  b integer;
  i integer;
begin
  while char_length(result) < p_length loop
    bytes := extensions.gen_random_bytes(32);
    for i in 0 .. 31 loop
      b := get_byte(bytes, i);
      -- 252 = 7 * 36: rejecting the rest keeps every character equally likely
      if b < 252 then
        result := result || substr(alphabet, b % 36 + 1, 1);
        exit when char_length(result) = p_length;
      end if;
    end loop;
  end loop;
  return result;
end
$$;

create or replace function public.generate_event_code(length integer)
returns text
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_length constant integer := generate_event_code.length;
  v_code text;
begin
  if auth.uid() is null then
    raise exception 'permission denied: nur angemeldete Benutzer erhalten Event-Codes'
      using errcode = '42501';
  end if;
  if v_length is null or v_length not in (4, 6) then
    raise exception 'Ungültige Code-Länge: erlaubt sind 4 oder 6 Zeichen.'
      using errcode = '22023';
  end if;
  loop
    v_code := private.random_code(v_length);
    -- A six-character code is never in use by an event that is not finished, so the
    -- check-in ID alone already tells the kiosk's events apart.
    exit when v_length = 4 or not exists (
      select 1 from public.events e
      where e.status <> 'finished'
        and v_code in (e.event_code, e.board_id, e.checkin_id)
    );
  end loop;
  return v_code;
end
$$;

-- Last issued number per organization. Numbers handed out are never issued again,
-- even when the member they were meant for was never saved (a card may carry it).
create table private.member_number_counters (
  organization_id uuid primary key references public.organizations (id) on delete cascade,
  last_number bigint not null
);
revoke all on private.member_number_counters from public, anon, authenticated;

create or replace function public.generate_member_number(org_id uuid)
returns text
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_number bigint;
begin
  if org_id is null
     or not (private.is_organization_user(org_id)
             or coalesce(org_id = private.kiosk_organization_id(), false)) then
    raise exception 'permission denied: keine Berechtigung für diese Organisation'
      using errcode = '42501';
  end if;
  -- The counter row is locked until the caller's transaction ends, which serialises
  -- concurrent calls for the same organization.
  insert into private.member_number_counters as c (organization_id, last_number)
  values (org_id, 1001)
  on conflict (organization_id) do update set last_number = c.last_number + 1
  returning c.last_number into v_number;
  -- skip numbers that members already carry from elsewhere (imports, older data)
  while exists (
    select 1 from public.members m
    where m.organization_id = org_id and m.member_number = v_number::text
  ) loop
    v_number := v_number + 1;
  end loop;
  update private.member_number_counters set last_number = v_number
  where organization_id = org_id;
  return v_number::text;
end
$$;

create or replace function public.toggle_checkin_by_member_number(p_event_id uuid, p_member_number text)
returns json
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_event public.events%rowtype;
  v_member public.members%rowtype;
  v_present boolean;
begin
  select * into v_event from public.events e where e.id = p_event_id;
  -- an event the caller may not use is reported like one that does not exist
  if not found
     or not (private.is_organization_user(v_event.organization_id)
             or coalesce(v_event.id = private.kiosk_event_id(), false)) then
    return json_build_object('success', false, 'error', 'event_not_found');
  end if;
  if v_event.status <> 'running' then
    return json_build_object('success', false, 'error', 'Das Event läuft nicht.');
  end if;

  select * into v_member from public.members m
  where m.organization_id = v_event.organization_id and m.member_number = p_member_number;
  if not found then
    return json_build_object('success', false, 'error', 'member_not_found');
  end if;
  if not v_member.is_active then
    return json_build_object('success', false, 'error', 'Das Mitglied ist inaktiv.');
  end if;

  -- One statement decides and writes: concurrent toggles of the same member queue on
  -- the row and each sees the previous one's result.
  insert into public.checkins as c (event_id, member_id, is_present, checked_in_at, checked_out_at)
  values (v_event.id, v_member.id, true, now(), null)
  on conflict (event_id, member_id) do update set
    is_present = not c.is_present,
    checked_in_at = case when c.is_present then c.checked_in_at else now() end,
    -- a new check-in starts a new stay, so the old check-out time no longer applies
    checked_out_at = case when c.is_present then now() else null end
  returning c.is_present into v_present;

  return json_build_object(
    'success', true,
    'first_name', v_member.first_name,
    'last_name', v_member.last_name,
    'action', case when v_present then 'in' else 'out' end);
end
$$;

revoke all on function public.generate_event_code(integer) from public, anon;
grant execute on function public.generate_event_code(integer) to authenticated, service_role;
revoke all on function public.generate_member_number(uuid) from public;
grant execute on function public.generate_member_number(uuid) to anon, authenticated, service_role;
revoke all on function public.toggle_checkin_by_member_number(uuid, text) from public;
grant execute on function public.toggle_checkin_by_member_number(uuid, text)
  to anon, authenticated, service_role;
revoke all on function private.random_code(integer) from public;
grant execute on function private.random_code(integer) to service_role;
