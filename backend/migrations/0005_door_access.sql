-- The door opens with its check-in ID and PIN once, through open_checkin, and from then
-- on proves itself with a random door key. Only anonymous callers are doors: a signed-in
-- user reaches exactly what the own organization grants, whatever headers it sends.
-- The door reads and writes no more of the members than its screens use.

-- Failed openings, per check-in ID and per client address; the PIN is never kept.
create table private.checkin_failures (
  checkin_id text not null,
  client_key text not null,
  failed_at timestamptz not null default now()
);
create index checkin_failures_checkin_idx on private.checkin_failures (checkin_id, failed_at);
create index checkin_failures_client_idx on private.checkin_failures (client_key, failed_at);

-- Door keys exist only as SHA-256 hashes.
create table private.door_keys (
  key_hash bytea primary key,
  event_id uuid not null references public.events (id) on delete cascade,
  created_at timestamptz not null default now()
);
create index door_keys_event_idx on private.door_keys (event_id);

-- Numbers generate_member_number handed out and no provisional member took yet.
create table private.member_number_reservations (
  organization_id uuid not null references public.organizations (id) on delete cascade,
  member_number text not null,
  reserved_at timestamptz not null default now(),
  primary key (organization_id, member_number)
);

-- Members the door created, for the bound per event.
create table private.door_member_log (
  event_id uuid not null references public.events (id) on delete cascade,
  created_at timestamptz not null default now()
);
create index door_member_log_event_idx on private.door_member_log (event_id, created_at);

revoke all on private.checkin_failures, private.door_keys, private.member_number_reservations,
  private.door_member_log from public, anon, authenticated;

create or replace function private.kiosk_event_id()
returns uuid
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_key text := private.request_header('x-checkin-key');
  v_event uuid;
begin
  if v_key is null or octet_length(v_key) > 128 or auth.uid() is not null then
    return null;
  end if;
  select e.id into v_event
  from private.door_keys k
  join public.events e on e.id = k.event_id
  where k.key_hash = extensions.digest(v_key, 'sha256') and e.status = 'running';
  return v_event;
end
$$;

create or replace function public.open_checkin(p_checkin_id text, p_checkin_pin text)
returns json
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_id text := left(coalesce(p_checkin_id, ''), 16);
  v_client text := left(coalesce(
    nullif(btrim(split_part(private.request_header('x-forwarded-for'), ',', 1)), ''), 'local'), 64);
  v_event public.events%rowtype;
  v_key text;
begin
  delete from private.checkin_failures where failed_at < now() - interval '1 day';
  delete from private.door_keys k using public.events e
  where e.id = k.event_id and e.status = 'finished';

  -- Parallel guesses queue here, so the count below includes every earlier failure.
  -- IDs always before clients: the lock order never forms a cycle.
  perform pg_advisory_xact_lock(7311101, hashtext(v_id));
  perform pg_advisory_xact_lock(7311102, hashtext(v_client));
  if (select count(*) from private.checkin_failures f
      where f.checkin_id = v_id and f.failed_at > now() - interval '1 minute') >= 10
     or (select count(*) from private.checkin_failures f
         where f.client_key = v_client and f.failed_at > now() - interval '1 minute') >= 10 then
    perform set_config('response.status', '429', true);
    return json_build_object('error', 'too_many_attempts');
  end if;

  select * into v_event from public.events e
  where e.status = 'running' and e.checkin_id = v_id and e.checkin_pin = p_checkin_pin;
  if not found then
    insert into private.checkin_failures (checkin_id, client_key) values (v_id, v_client);
    return json_build_object('error', 'not_found');
  end if;

  v_key := encode(extensions.gen_random_bytes(32), 'hex');
  insert into private.door_keys (key_hash, event_id)
  values (extensions.digest(v_key, 'sha256'), v_event.id);
  return json_build_object(
    'id', v_event.id,
    'name', v_event.name,
    'member_count', v_event.member_count,
    'quorum_percentage', v_event.quorum_percentage,
    'quorum_plus_one', v_event.quorum_plus_one,
    'key', v_key);
end
$$;

revoke all on function public.open_checkin(text, text) from public;
grant execute on function public.open_checkin(text, text) to anon, service_role;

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
  delete from private.member_number_reservations r
  where r.organization_id = org_id and r.reserved_at < now() - interval '1 day';
  insert into private.member_number_reservations (organization_id, member_number)
  values (org_id, v_number::text);
  return v_number::text;
end
$$;

-- A door member takes a reserved, unused number, and the door's event takes at most
-- 20 new members in 10 minutes.
create or replace function private.admit_door_member(p_organization_id uuid, p_member_number text)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_event uuid := private.kiosk_event_id();
begin
  if v_event is null or p_organization_id is distinct from private.kiosk_organization_id() then
    raise exception 'permission denied: kein Einlass geöffnet' using errcode = '42501';
  end if;
  delete from private.member_number_reservations r
  where r.organization_id = p_organization_id and r.member_number = p_member_number;
  if not found or exists (
    select 1 from public.members m
    where m.organization_id = p_organization_id and m.member_number = p_member_number
  ) then
    raise exception 'permission denied: die Mitgliedsnummer wurde nicht für den Einlass vergeben'
      using errcode = '42501';
  end if;
  perform pg_advisory_xact_lock(7311103, hashtext(v_event::text));
  delete from private.door_member_log l where l.created_at < now() - interval '1 day';
  if (select count(*) from private.door_member_log l
      where l.event_id = v_event and l.created_at > now() - interval '10 minutes') >= 20 then
    raise exception 'Zu viele neue Mitglieder am Einlass: höchstens 20 in 10 Minuten.';
  end if;
  insert into private.door_member_log (event_id) values (v_event);
end
$$;

revoke all on function private.kiosk_event_id(), private.admit_door_member(uuid, text) from public;
grant execute on function private.kiosk_event_id(), private.admit_door_member(uuid, text)
  to anon, authenticated, service_role;

create or replace function private.check_door_member_insert()
returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if current_user = 'anon' then
    perform private.admit_door_member(new.organization_id, new.member_number);
    new.email := null;
    new.created_at := now();
  end if;
  return new;
end
$$;

create trigger members_door_insert
  before insert on public.members
  for each row execute function private.check_door_member_insert();

create or replace function private.check_door_insert_count()
returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if current_user = 'anon' and (select count(*) from added) > 1 then
    raise exception 'permission denied: der Einlass legt ein Mitglied je Anfrage an'
      using errcode = '42501';
  end if;
  return null;
end
$$;

create trigger members_door_insert_count
  after insert on public.members
  referencing new table as added
  for each statement execute function private.check_door_insert_count();

-- Door policies for anonymous callers only.
drop policy member_categories_kiosk_select on public.member_categories;
create policy member_categories_kiosk_select on public.member_categories
  for select to anon
  using (organization_id = (select private.kiosk_organization_id()));

drop policy members_kiosk_select on public.members;
create policy members_kiosk_select on public.members
  for select to anon
  using (is_active and organization_id = (select private.kiosk_organization_id()));

drop policy members_kiosk_insert on public.members;
create policy members_kiosk_insert on public.members
  for insert to anon
  with check (organization_id = (select private.kiosk_organization_id())
    and is_active and not is_confirmed);

drop policy members_kiosk_update on public.members;
create policy members_kiosk_update on public.members
  for update to anon
  using (is_active and organization_id = (select private.kiosk_organization_id()))
  with check (organization_id = (select private.kiosk_organization_id()));

drop policy events_kiosk_select on public.events;
create policy events_kiosk_select on public.events
  for select to anon
  using (id = (select private.kiosk_event_id()));

drop policy checkins_kiosk_select on public.checkins;
create policy checkins_kiosk_select on public.checkins
  for select to anon
  using (event_id = (select private.kiosk_event_id()));

-- The door's columns. It no longer looks events up by their codes.
revoke all on public.members, public.events from anon;
grant select (id, organization_id, first_name, last_name, member_number, category_id, is_active)
  on public.members to anon;
grant insert (organization_id, first_name, last_name, member_number, category_id, nfc_uid,
  is_active, is_confirmed) on public.members to anon;
grant update (nfc_uid) on public.members to anon;
grant select (id, organization_id, name, member_count, quorum_percentage, quorum_plus_one,
  status, is_active) on public.events to anon;
