-- Presence over time. The check-in rows know only each member's latest stay; the minutes
-- need who was present at any moment, so every check-in and check-out is also kept as its
-- own row, and the chair's quorum findings are kept with the figures of their instant.

-- Each row carries the member's name and voting right as they were at the toggle: the
-- minutes must still read the same after a member was renamed, recategorised or deleted.
-- For the same reason member_id refers to no row: it outlives the member it names.
create table public.checkin_ledger (
  id bigint generated always as identity primary key,
  event_id uuid not null references public.events (id) on delete cascade,
  member_id uuid not null,
  member_number text,
  first_name text not null,
  last_name text not null,
  voting_right_type text not null,
  voting_weight numeric not null,
  direction text not null,
  at timestamptz not null,
  source text not null,
  device_name text,
  constraint checkin_ledger_direction_check check (direction in ('in', 'out')),
  constraint checkin_ledger_voting_right_type_check
    check (voting_right_type in ('full', 'partial', 'none')),
  constraint checkin_ledger_source_check check (source in ('card', 'hand', 'office')),
  constraint checkin_ledger_device_name_check
    check (device_name is null or char_length(device_name) between 1 and 60)
);
create index checkin_ledger_event_idx on public.checkin_ledger (event_id, at, id);

create table public.quorum_findings (
  id uuid primary key default gen_random_uuid(),
  event_id uuid not null references public.events (id) on delete cascade,
  found_at timestamptz not null,
  label text,
  present integer not null,
  required integer not null,
  reached boolean not null,
  weight_full numeric not null,
  weight_partial numeric not null,
  weight_none numeric not null,
  source text not null,
  annotation text,
  annotated_at timestamptz,
  constraint quorum_findings_label_check
    check (label is null or char_length(label) between 1 and 200),
  constraint quorum_findings_source_check check (source in ('door', 'office')),
  constraint quorum_findings_annotation_check
    check (annotation is null or char_length(annotation) between 1 and 1000)
);
create index quorum_findings_event_idx on public.quorum_findings (event_id, found_at);

-- Both are written by server functions only and never changed afterwards; the office
-- of the organization reads them, the door and everybody else do not.
revoke all on public.checkin_ledger, public.quorum_findings from public, anon, authenticated;
grant all on public.checkin_ledger, public.quorum_findings to service_role;
grant select on public.checkin_ledger, public.quorum_findings to authenticated;
alter table public.checkin_ledger enable row level security;
alter table public.quorum_findings enable row level security;

create policy checkin_ledger_office_select on public.checkin_ledger
  for select to authenticated
  using (event_id in (
    select e.id from public.events e
    where e.organization_id in (select private.user_organization_ids())));

create policy quorum_findings_office_select on public.quorum_findings
  for select to authenticated
  using (event_id in (
    select e.id from public.events e
    where e.organization_id in (select private.user_organization_ids())));

create or replace function private.required_count(p_event public.events)
returns integer
language sql immutable
set search_path = ''
as $$
  select ceil(p_event.member_count * p_event.quorum_percentage / 100.0)::integer
    + case when p_event.quorum_plus_one then 1 else 0 end
$$;

-- The members whose latest ledger row at or before p_at is a check-in.
create or replace function private.present_at(p_event_id uuid, p_at timestamptz)
returns setof public.checkin_ledger
language sql stable
set search_path = ''
as $$
  select l.* from (
    select distinct on (r.member_id) r.*
    from public.checkin_ledger r
    where r.event_id = p_event_id and r.at <= p_at
    order by r.member_id, r.at desc, r.id desc
  ) l
  where l.direction = 'in'
$$;

-- The figures of one instant: present, required, reached and the voting weights present
-- by voting-right type. Names stay out, so doors and the hall display may see it.
create or replace function private.figures_at(p_event public.events, p_at timestamptz)
returns json
language sql stable
set search_path = ''
as $$
  select json_build_object(
    'at', p_at,
    'present', count(*),
    'required', private.required_count(p_event),
    'reached', count(*) >= private.required_count(p_event),
    'weights', json_build_object(
      'full', coalesce(sum(p.voting_weight) filter (where p.voting_right_type = 'full'), 0),
      'partial', coalesce(sum(p.voting_weight) filter (where p.voting_right_type = 'partial'), 0),
      'none', coalesce(sum(p.voting_weight) filter (where p.voting_right_type = 'none'), 0)))
  from private.present_at(p_event.id, p_at) p
$$;

drop function public.toggle_checkin_by_member_number(uuid, text);

create or replace function public.toggle_checkin_by_member_number(
  p_event_id uuid, p_member_number text, p_source text default 'card',
  p_device_name text default null)
returns json
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_event public.events%rowtype;
  v_member public.members%rowtype;
  v_category public.member_categories%rowtype;
  v_present boolean;
  v_at timestamptz;
  v_door boolean;
  v_source text;
begin
  select * into v_event from public.events e where e.id = p_event_id;
  -- an event the caller may not use is reported like one that does not exist
  if not found then
    return json_build_object('success', false, 'error', 'event_not_found');
  end if;
  v_door := coalesce(v_event.id = private.kiosk_event_id(), false);
  if not (v_door or private.is_organization_user(v_event.organization_id)) then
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

  -- Toggles of one member queue here, and each takes its time only once it holds the
  -- lock: the ledger's times then follow the order in which the toggles took effect.
  perform pg_advisory_xact_lock(7311201, hashtext(v_event.id::text || '/' || v_member.id::text));
  v_at := clock_timestamp();

  insert into public.checkins as c (event_id, member_id, is_present, checked_in_at, checked_out_at)
  values (v_event.id, v_member.id, true, v_at, null)
  on conflict (event_id, member_id) do update set
    is_present = not c.is_present,
    checked_in_at = case when c.is_present then c.checked_in_at else v_at end,
    -- a new check-in starts a new stay, so the old check-out time no longer applies
    checked_out_at = case when c.is_present then v_at else null end
  returning c.is_present into v_present;

  -- The door tells card from hand; the office's own toggles are always the office's.
  v_source := case
    when not v_door then 'office'
    when p_source in ('card', 'hand') then p_source
    else 'card' end;
  select * into v_category from public.member_categories k where k.id = v_member.category_id;
  insert into public.checkin_ledger (event_id, member_id, member_number, first_name, last_name,
    voting_right_type, voting_weight, direction, at, source, device_name)
  values (v_event.id, v_member.id, v_member.member_number, v_member.first_name,
    v_member.last_name, coalesce(v_category.voting_right_type, 'none'),
    coalesce(v_category.voting_weight, 1), case when v_present then 'in' else 'out' end, v_at,
    v_source, nullif(left(btrim(coalesce(p_device_name, '')), 60), ''));

  return json_build_object(
    'success', true,
    'first_name', v_member.first_name,
    'last_name', v_member.last_name,
    'action', case when v_present then 'in' else 'out' end);
end
$$;

revoke all on function public.toggle_checkin_by_member_number(uuid, text, text, text) from public;
grant execute on function public.toggle_checkin_by_member_number(uuid, text, text, text)
  to anon, authenticated, service_role;

-- Who was present at one moment of a meeting, for the office of its organization.
create or replace function public.presence_at(p_event_id uuid, p_at timestamptz default null)
returns json
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_event public.events%rowtype;
  v_at timestamptz := coalesce(p_at, now());
begin
  select * into v_event from public.events e where e.id = p_event_id;
  if not found or not private.is_organization_user(v_event.organization_id) then
    perform set_config('response.status', '404', true);
    return json_build_object('error', 'event_not_found');
  end if;
  return (private.figures_at(v_event, v_at)::jsonb || jsonb_build_object(
    'has_ledger', exists (select 1 from public.checkin_ledger l where l.event_id = v_event.id),
    'members', coalesce((
      select jsonb_agg(jsonb_build_object(
          'member_id', p.member_id, 'member_number', p.member_number,
          'first_name', p.first_name, 'last_name', p.last_name,
          'voting_right_type', p.voting_right_type, 'voting_weight', p.voting_weight,
          'since', p.at)
        order by p.last_name, p.first_name)
      from private.present_at(v_event.id, v_at) p), '[]'::jsonb)))::json;
end
$$;

-- The chair establishes the quorum: the server takes the figures of this instant from
-- the ledger, so neither the door nor the office can write figures of their own.
create or replace function public.record_quorum_finding(p_event_id uuid, p_label text default null)
returns json
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_event public.events%rowtype;
  v_door boolean;
  v_figures json;
  v_label text := nullif(btrim(coalesce(p_label, '')), '');
  v_finding public.quorum_findings%rowtype;
begin
  select * into v_event from public.events e where e.id = p_event_id;
  if not found then
    perform set_config('response.status', '404', true);
    return json_build_object('error', 'event_not_found');
  end if;
  v_door := coalesce(v_event.id = private.kiosk_event_id(), false);
  if not (v_door or private.is_organization_user(v_event.organization_id)) then
    perform set_config('response.status', '404', true);
    return json_build_object('error', 'event_not_found');
  end if;
  if v_event.status <> 'running' then
    perform set_config('response.status', '409', true);
    return json_build_object('error', 'not_running');
  end if;
  if char_length(v_label) > 200 then
    perform set_config('response.status', '400', true);
    return json_build_object('error', 'label_too_long');
  end if;

  v_figures := private.figures_at(v_event, clock_timestamp());
  insert into public.quorum_findings (event_id, found_at, label, present, required, reached,
    weight_full, weight_partial, weight_none, source)
  values (v_event.id, (v_figures ->> 'at')::timestamptz, v_label,
    (v_figures ->> 'present')::integer, (v_figures ->> 'required')::integer,
    (v_figures ->> 'reached')::boolean, (v_figures -> 'weights' ->> 'full')::numeric,
    (v_figures -> 'weights' ->> 'partial')::numeric, (v_figures -> 'weights' ->> 'none')::numeric,
    case when v_door then 'door' else 'office' end)
  returning * into v_finding;
  return row_to_json(v_finding);
end
$$;

-- A finding's figures never change; the office may add a remark to it.
create or replace function public.annotate_quorum_finding(p_finding_id uuid, p_annotation text)
returns json
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_text text := nullif(btrim(coalesce(p_annotation, '')), '');
  v_finding public.quorum_findings%rowtype;
begin
  select f.* into v_finding from public.quorum_findings f
  join public.events e on e.id = f.event_id
  where f.id = p_finding_id and private.is_organization_user(e.organization_id);
  if not found then
    perform set_config('response.status', '404', true);
    return json_build_object('error', 'finding_not_found');
  end if;
  if char_length(v_text) > 1000 then
    perform set_config('response.status', '400', true);
    return json_build_object('error', 'annotation_too_long');
  end if;
  update public.quorum_findings set annotation = v_text, annotated_at = now()
  where id = p_finding_id
  returning * into v_finding;
  return row_to_json(v_finding);
end
$$;

-- The hall display: figures only, for the running meeting with these board codes.
-- Wrong codes are throttled like the door's, in a key space of their own, so a display
-- left on a finished meeting cannot lock the door of the same machine out.
create or replace function public.board_figures(p_board_id text, p_board_pin text)
returns json
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_id text := 'board:' || left(coalesce(p_board_id, ''), 16);
  v_client text := 'board:' || private.client_key();
  v_event public.events%rowtype;
  v_latest public.quorum_findings%rowtype;
begin
  if private.guesses_exhausted(v_id, v_client) then
    perform set_config('response.status', '429', true);
    return json_build_object('error', 'too_many_attempts');
  end if;

  select * into v_event from public.events e
  where e.status = 'running' and e.board_id = left(coalesce(p_board_id, ''), 16)
    and e.board_pin = p_board_pin;
  if not found then
    insert into private.checkin_failures (checkin_id, client_key) values (v_id, v_client);
    return json_build_object('error', 'not_found');
  end if;

  select * into v_latest from public.quorum_findings f
  where f.event_id = v_event.id order by f.found_at desc, f.id desc limit 1;
  return (private.figures_at(v_event, clock_timestamp())::jsonb || jsonb_build_object(
    'name', v_event.name,
    'latest_finding', case when v_latest.id is null then null else jsonb_build_object(
      'found_at', v_latest.found_at, 'label', v_latest.label, 'present', v_latest.present,
      'required', v_latest.required, 'reached', v_latest.reached) end))::json;
end
$$;

revoke all on function private.required_count(public.events), private.present_at(uuid, timestamptz),
  private.figures_at(public.events, timestamptz) from public, anon, authenticated;
revoke all on function public.presence_at(uuid, timestamptz),
  public.record_quorum_finding(uuid, text), public.annotate_quorum_finding(uuid, text),
  public.board_figures(text, text) from public;
grant execute on function public.presence_at(uuid, timestamptz),
  public.annotate_quorum_finding(uuid, text) to authenticated, service_role;
grant execute on function public.record_quorum_finding(uuid, text)
  to anon, authenticated, service_role;
grant execute on function public.board_figures(text, text) to anon, authenticated, service_role;
