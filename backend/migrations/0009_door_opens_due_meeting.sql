-- A planned meeting starts through one routine, whoever starts it: the door with its
-- check-in ID and PIN from the organization's lead time before the start, the office's
-- "start now", and the maintenance pass once the start time has come. The routine keeps
-- the rule of one running meeting per organization also when several doors or office
-- windows start meetings at the same moment.

alter table public.organizations
  add column checkin_lead_minutes integer not null default 60,
  add constraint organizations_checkin_lead_minutes_check
    check (checkin_lead_minutes between 0 and 1440);
grant update (checkin_lead_minutes) on public.organizations to authenticated;

-- Meeting dates are Berlin wall times; the lead time is counted in real minutes, so a
-- lead time that spans a clock change is still as long as it says.
create or replace function private.door_opens_for(
  p_event_date timestamp, p_lead_minutes integer, p_now timestamptz)
returns boolean
language sql stable
set search_path = ''
as $$
  select (p_event_date at time zone 'Europe/Berlin')
    - make_interval(mins => greatest(coalesce(p_lead_minutes, 0), 0)) <= p_now
$$;

-- Starts one planned meeting. The answer is {"status": "running"} when the meeting runs
-- afterwards (also when somebody else started it a moment earlier), otherwise an error:
-- "other_running" with the running meeting's name, "not_planned" for a finished meeting,
-- "not_found".
create or replace function private.start_meeting(p_event_id uuid)
returns json
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_organization uuid;
  v_status text;
  v_running text;
begin
  select e.organization_id into v_organization from public.events e where e.id = p_event_id;
  if not found then
    return json_build_object('error', 'not_found');
  end if;
  -- Starts of one organization queue here until commit, so each one sees whether an
  -- earlier one already set a meeting running.
  perform pg_advisory_xact_lock(7311105, hashtext(v_organization::text));
  select e.status into v_status from public.events e where e.id = p_event_id for update;
  if not found then
    return json_build_object('error', 'not_found');
  end if;
  if v_status = 'running' then
    return json_build_object('status', 'running');
  end if;
  if v_status <> 'planned' then
    return json_build_object('error', 'not_planned');
  end if;
  select e.name into v_running from public.events e
  where e.organization_id = v_organization and e.status = 'running' and e.id <> p_event_id
  limit 1;
  if found then
    return json_build_object('error', 'other_running', 'running_name', v_running);
  end if;
  begin
    update public.events set status = 'running', is_active = true where id = p_event_id;
  exception when unique_violation then
    -- a start that bypassed this routine won the race
    select e.name into v_running from public.events e
    where e.organization_id = v_organization and e.status = 'running' limit 1;
    return json_build_object('error', 'other_running', 'running_name', coalesce(v_running, ''));
  end;
  return json_build_object('status', 'running');
end
$$;

revoke all on function private.start_meeting(uuid), private.door_opens_for(timestamp, integer, timestamptz)
  from public;

-- The office starts a planned meeting of its own organization now, whatever its date.
create or replace function public.start_event(p_event_id uuid)
returns json
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_organization uuid;
begin
  select e.organization_id into v_organization from public.events e where e.id = p_event_id;
  if v_organization is null or not private.is_organization_user(v_organization) then
    raise exception 'permission denied: keine Berechtigung für diese Veranstaltung'
      using errcode = '42501';
  end if;
  return private.start_meeting(p_event_id);
end
$$;

revoke all on function public.start_event(uuid) from public;
grant execute on function public.start_event(uuid) to authenticated, service_role;

-- The caller's address as the gateway passes it (the first of x-forwarded-for), for the
-- throttles of code guesses.
create or replace function private.client_key()
returns text
language sql stable
set search_path = ''
as $$
  select left(coalesce(
    nullif(btrim(split_part(private.request_header('x-forwarded-for'), ',', 1)), ''), 'local'), 64)
$$;

-- True when a code or a client made ten failed guesses within the last minute. Parallel
-- guesses queue on the locks, so the count includes every earlier failure; codes are
-- locked before clients, so the lock order never forms a cycle.
create or replace function private.guesses_exhausted(p_code text, p_client text)
returns boolean
language plpgsql volatile
set search_path = ''
as $$
begin
  delete from private.checkin_failures where failed_at < now() - interval '1 day';
  perform pg_advisory_xact_lock(7311101, hashtext(p_code));
  perform pg_advisory_xact_lock(7311102, hashtext(p_client));
  return (select count(*) from private.checkin_failures f
          where f.checkin_id = p_code and f.failed_at > now() - interval '1 minute') >= 10
      or (select count(*) from private.checkin_failures f
          where f.client_key = p_client and f.failed_at > now() - interval '1 minute') >= 10;
end
$$;

revoke all on function private.client_key(), private.guesses_exhausted(text, text)
  from public, anon, authenticated;

-- The door opens a running meeting, or starts a planned one whose lead time has come.
-- Wrong pairs count towards the throttle; a right pair that is too early or meets another
-- running meeting does not, and its answer tells the door why.
create or replace function public.open_checkin(p_checkin_id text, p_checkin_pin text)
returns json
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_id text := left(coalesce(p_checkin_id, ''), 16);
  v_client text := private.client_key();
  v_event public.events%rowtype;
  v_lead integer;
  v_start json;
  v_key text;
begin
  delete from private.door_keys k using public.events e
  where e.id = k.event_id and e.status = 'finished';
  if private.guesses_exhausted(v_id, v_client) then
    perform set_config('response.status', '429', true);
    return json_build_object('error', 'too_many_attempts');
  end if;

  -- Six-character codes are unique among unfinished meetings, so at most one matches.
  select * into v_event from public.events e
  where e.status in ('running', 'planned') and e.checkin_id = v_id
    and e.checkin_pin = p_checkin_pin
  order by e.status = 'running' desc
  limit 1;
  if not found then
    insert into private.checkin_failures (checkin_id, client_key) values (v_id, v_client);
    return json_build_object('error', 'not_found');
  end if;

  if v_event.status = 'planned' then
    select o.checkin_lead_minutes into v_lead
    from public.organizations o where o.id = v_event.organization_id;
    if not private.door_opens_for(v_event.event_date, v_lead, now()) then
      return json_build_object('error', 'too_early', 'name', v_event.name,
        'event_date', v_event.event_date, 'lead_minutes', v_lead);
    end if;
    v_start := private.start_meeting(v_event.id);
    if v_start ->> 'error' is not null then
      return v_start;
    end if;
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
