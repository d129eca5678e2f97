-- The door keeps checking in when its connection drops. It writes every movement it made
-- without the server into a journal on its own disk, and sends that journal once the server
-- answers again, through sync_door_movements: each movement with a random id, the member
-- number, the direction the door saw, the door's time (corrected by the offset the door
-- measured against door_clock when it opened), card or hand, and the door's name.
--
-- The rule for movements that meet other movements (two doors offline with the same member,
-- an online toggle meanwhile):
--   * Every ledger row says "from this moment on the member is in (or out)"; who was present
--     at an instant is the latest row at or before it, as present_at has always read it.
--   * A sent movement goes into the ledger at the door's time with the direction the door
--     saw, never turned into its opposite. It is marked "applied" when it changed the
--     member's state at that moment, "unchanged" when the member already was in (or out)
--     then, say because another door had checked the member in meanwhile.
--   * The movements of one call are applied in time order (ties: the order they were sent),
--     each against the ledger as the earlier ones left it.
--   * The check-in row then follows the member's latest ledger row.
-- So who was present when depends only on the set of movements with their times, not on
-- which door sent first; only the marks of movements at the same state can differ.
--
-- A movement id is taken once: sending the same movement again changes nothing and is
-- answered "duplicate". A movement is refused, and stays in the door's journal, when its
-- meeting was finished meanwhile, its member is unknown or no longer active, or its time lies
-- before the first door of the meeting opened or more than five minutes ahead of the server.

alter table public.checkin_ledger
  add column movement_id uuid,
  add column sent_at timestamptz,
  add column effect text,
  add constraint checkin_ledger_effect_check check (effect is null or effect in ('applied', 'unchanged')),
  -- a movement sent later says so: its id, when it arrived and what it did
  add constraint checkin_ledger_sent_later_check check (
    (movement_id is null and sent_at is null and effect is null)
    or (movement_id is not null and sent_at is not null and effect is not null));
create unique index checkin_ledger_movement_idx on public.checkin_ledger (movement_id)
  where movement_id is not null;
create index checkin_ledger_member_idx on public.checkin_ledger (event_id, member_id, at, id);

-- A door that was offline when its meeting ended must learn why its movements are refused
-- rather than be taken for a stranger, but the door keys of a finished meeting go with the
-- next opening of any door. So the meeting's end keeps their hashes for two days.
create table private.finished_door_keys (
  key_hash bytea primary key,
  event_id uuid not null references public.events (id) on delete cascade,
  finished_at timestamptz not null default now()
);
revoke all on private.finished_door_keys from public, anon, authenticated;

create or replace function private.keep_finished_door_keys()
returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  delete from private.finished_door_keys f where f.finished_at < now() - interval '2 days';
  insert into private.finished_door_keys (key_hash, event_id)
  select k.key_hash, k.event_id from private.door_keys k where k.event_id = new.id
  on conflict (key_hash) do nothing;
  return null;
end
$$;

revoke all on function private.keep_finished_door_keys() from public, anon, authenticated;

create trigger events_keep_finished_door_keys
  after update of status on public.events
  for each row when (new.status = 'finished' and old.status is distinct from 'finished')
  execute function private.keep_finished_door_keys();

-- The meeting of a door key, running or finished within two days; null for any other key
-- and for a signed-in caller.
create or replace function private.door_key_event(p_key text)
returns uuid
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_hash bytea;
  v_event uuid;
begin
  if p_key is null or octet_length(p_key) > 128 or auth.uid() is not null then
    return null;
  end if;
  v_hash := extensions.digest(p_key, 'sha256');
  select k.event_id into v_event from private.door_keys k where k.key_hash = v_hash;
  if v_event is null then
    select f.event_id into v_event from private.finished_door_keys f
    where f.key_hash = v_hash and f.finished_at >= now() - interval '2 days';
  end if;
  return v_event;
end
$$;

revoke all on function private.door_key_event(text) from public, anon, authenticated;

-- The server's time, against which the door measures its own clock when it opens.
create or replace function public.door_clock()
returns timestamptz
language sql volatile
set search_path = ''
as $$
  select clock_timestamp()
$$;

revoke all on function public.door_clock() from public;
grant execute on function public.door_clock() to anon, authenticated, service_role;

-- Whether the member was in at p_at by the ledger (the latest row at or before it).
create or replace function private.ledger_present_at(p_event_id uuid, p_member_id uuid,
  p_at timestamptz)
returns boolean
language sql stable
set search_path = ''
as $$
  select coalesce((
    select r.direction = 'in' from public.checkin_ledger r
    where r.event_id = p_event_id and r.member_id = p_member_id and r.at <= p_at
    order by r.at desc, r.id desc limit 1), false)
$$;

-- The member's check-in row after the ledger changed in the past: it follows the latest row,
-- and its stay began with the first check-in after the check-out before that row.
create or replace function private.follow_ledger(p_event_id uuid, p_member_id uuid)
returns void
language plpgsql volatile
set search_path = ''
as $$
declare
  v_latest public.checkin_ledger%rowtype;
  v_before public.checkin_ledger%rowtype;
  v_stay public.checkin_ledger%rowtype;
begin
  select * into v_latest from public.checkin_ledger r
  where r.event_id = p_event_id and r.member_id = p_member_id
  order by r.at desc, r.id desc limit 1;
  if not found then
    return;
  end if;
  select * into v_before from public.checkin_ledger r
  where r.event_id = p_event_id and r.member_id = p_member_id and r.direction = 'out'
    and (r.at, r.id) < (v_latest.at, v_latest.id)
  order by r.at desc, r.id desc limit 1;
  select * into v_stay from public.checkin_ledger r
  where r.event_id = p_event_id and r.member_id = p_member_id and r.direction = 'in'
    and (r.at, r.id) > (coalesce(v_before.at, '-infinity'), coalesce(v_before.id, 0))
    and (r.at, r.id) <= (v_latest.at, v_latest.id)
  order by r.at, r.id limit 1;

  insert into public.checkins as c (event_id, member_id, is_present, checked_in_at,
    checked_out_at, counts_for_quorum)
  values (p_event_id, p_member_id, v_latest.direction = 'in', coalesce(v_stay.at, v_latest.at),
    case when v_latest.direction = 'out' then v_latest.at end,
    coalesce(v_stay.counts_for_quorum, v_latest.counts_for_quorum))
  on conflict (event_id, member_id) do update set
    is_present = excluded.is_present, checked_in_at = excluded.checked_in_at,
    checked_out_at = excluded.checked_out_at, counts_for_quorum = excluded.counts_for_quorum;
end
$$;

-- A time as the door writes it (ISO 8601 with its offset), or null for anything else.
create or replace function private.door_time(p_text text)
returns timestamptz
language plpgsql stable
set search_path = ''
as $$
begin
  if p_text is null
     or p_text !~ '^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{1,6})?(Z|[+-]\d\d:\d\d)$' then
    return null;
  end if;
  return p_text::timestamptz;
exception when others then
  return null;
end
$$;

revoke all on function private.ledger_present_at(uuid, uuid, timestamptz),
  private.follow_ledger(uuid, uuid), private.door_time(text) from public, anon, authenticated;

-- The door's journal, sent after the connection came back. p_movements is a JSON array of
-- {"id", "member_number", "direction", "at", "source", "door"}, at most 500 per call. The
-- answer names what became of each movement: {"results": [{"id", "status", "reason"?}]} with
-- status "applied", "unchanged", "duplicate" or "refused"; or {"error": ...} for the whole
-- call: "event_not_found" (not this door's meeting, or no door key), "event_finished",
-- "too_many", "invalid".
create or replace function public.sync_door_movements(p_event_id uuid, p_movements jsonb)
returns json
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_key_event uuid := private.door_key_event(private.request_header('x-checkin-key'));
  v_event public.events%rowtype;
  v_opened timestamptz;
  v_now timestamptz := clock_timestamp();
  v_item record;
  v_id uuid;
  v_at timestamptz;
  v_direction text;
  v_source text;
  v_member public.members%rowtype;
  v_category public.member_categories%rowtype;
  v_counts boolean;
  v_was_in boolean;
  v_status text;
  v_results jsonb := '[]'::jsonb;
  v_touched uuid[] := '{}';
  v_member_id uuid;
begin
  -- Only a door of this very meeting sends movements; anything else looks like no meeting.
  if v_key_event is null or v_key_event is distinct from p_event_id then
    return json_build_object('error', 'event_not_found');
  end if;
  select * into v_event from public.events e where e.id = p_event_id;
  if not found then
    return json_build_object('error', 'event_not_found');
  end if;
  if v_event.status <> 'running' then
    return json_build_object('error', 'event_finished');
  end if;
  if p_movements is null or jsonb_typeof(p_movements) <> 'array' then
    return json_build_object('error', 'invalid');
  end if;
  if jsonb_array_length(p_movements) > 500 then
    return json_build_object('error', 'too_many');
  end if;

  -- No door movement can precede the first door that opened the meeting; five minutes of
  -- slack cover the error of the door's clock correction.
  select min(k.created_at) - interval '5 minutes' into v_opened
  from private.door_keys k where k.event_id = v_event.id;

  -- Movements of one member queue here as the door's toggles do, so two doors sending at the
  -- same moment each see the ledger the other left.
  perform pg_advisory_xact_lock(7311201, hashtext(v_event.id::text || '/' || m.id::text))
  from public.members m
  where m.organization_id = v_event.organization_id
    and m.member_number in (select x ->> 'member_number' from jsonb_array_elements(p_movements) x)
  order by m.id;

  for v_item in
    select x.value, x.ordinality as n, private.door_time(x.value ->> 'at') as at
    from jsonb_array_elements(p_movements) with ordinality x
    order by 3 nulls first, x.ordinality
  loop
    v_id := null;
    if jsonb_typeof(v_item.value) = 'object'
       and (v_item.value ->> 'id') ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
      v_id := (v_item.value ->> 'id')::uuid;
    end if;
    v_at := v_item.at;
    v_direction := v_item.value ->> 'direction';
    v_source := v_item.value ->> 'source';
    if v_id is null or v_at is null or v_direction is null or v_direction not in ('in', 'out')
       or v_source is null or v_source not in ('card', 'hand')
       or jsonb_typeof(v_item.value -> 'member_number') is distinct from 'string' then
      v_results := v_results || jsonb_build_object('id', v_item.value -> 'id', 'status', 'refused',
        'reason', 'invalid');
      continue;
    end if;

    if exists (select 1 from public.checkin_ledger r where r.movement_id = v_id) then
      v_results := v_results || jsonb_build_object('id', v_id, 'status', 'duplicate');
      continue;
    end if;
    if v_at < coalesce(v_opened, v_now) then
      v_results := v_results || jsonb_build_object('id', v_id, 'status', 'refused',
        'reason', 'before_opening');
      continue;
    end if;
    if v_at > v_now + interval '5 minutes' then
      v_results := v_results || jsonb_build_object('id', v_id, 'status', 'refused',
        'reason', 'in_future');
      continue;
    end if;

    select * into v_member from public.members m
    where m.organization_id = v_event.organization_id
      and m.member_number = v_item.value ->> 'member_number';
    if not found then
      v_results := v_results || jsonb_build_object('id', v_id, 'status', 'refused',
        'reason', 'member_not_found');
      continue;
    end if;
    if not v_member.is_active then
      v_results := v_results || jsonb_build_object('id', v_id, 'status', 'refused',
        'reason', 'member_inactive');
      continue;
    end if;

    select * into v_category from public.member_categories k where k.id = v_member.category_id;
    v_counts := private.counts_for_quorum(v_category.voting_right_type);
    v_was_in := private.ledger_present_at(v_event.id, v_member.id, v_at);
    v_status := case when v_was_in = (v_direction = 'in') then 'unchanged' else 'applied' end;

    insert into public.checkin_ledger (event_id, member_id, member_number, first_name, last_name,
      voting_right_type, voting_weight, direction, at, source, device_name, counts_for_quorum,
      movement_id, sent_at, effect)
    values (v_event.id, v_member.id, v_member.member_number, v_member.first_name,
      v_member.last_name, coalesce(v_category.voting_right_type, 'none'),
      coalesce(v_category.voting_weight, 1), v_direction, v_at, v_source,
      nullif(left(btrim(coalesce(v_item.value ->> 'door', '')), 60), ''), v_counts,
      v_id, v_now, v_status);
    if not v_member.id = any (v_touched) then
      v_touched := v_touched || v_member.id;
    end if;
    v_results := v_results || jsonb_build_object('id', v_id, 'status', v_status);
  end loop;

  foreach v_member_id in array v_touched loop
    perform private.follow_ledger(v_event.id, v_member_id);
  end loop;
  return json_build_object('results', v_results);
end
$$;

revoke all on function public.sync_door_movements(uuid, jsonb) from public;
grant execute on function public.sync_door_movements(uuid, jsonb) to anon, service_role;
