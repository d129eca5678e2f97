-- A meeting's quorum is about the members entitled to vote: members of a category without
-- a vote ("none") are present, but they do not count towards it. Members without a
-- category count: an association without categories has only voting members.

create or replace function private.counts_for_quorum(p_voting_right_type text)
returns boolean
language sql immutable
set search_path = ''
as $$
  select coalesce(p_voting_right_type <> 'none', true)
$$;

-- Each stay remembers whether it counts, as the member's category said at the check-in:
-- the figures of an instant must not change when a category is changed afterwards, and
-- the door, the office and the hall display count the same stays the same way.
alter table public.checkins add column counts_for_quorum boolean not null default true;
alter table public.checkin_ledger add column counts_for_quorum boolean not null default true;

update public.checkins c set counts_for_quorum = private.counts_for_quorum(k.voting_right_type)
from public.members m
left join public.member_categories k on k.id = m.category_id
where m.id = c.member_id;

-- The ledger wrote "none" for members without a category too; a row of a member who has no
-- category today is taken as one of those. Rows of members deleted since keep what they say.
update public.checkin_ledger l set counts_for_quorum = false
where l.voting_right_type = 'none'
  and not exists (
    select 1 from public.members m where m.id = l.member_id and m.category_id is null);

-- From here on every writer of the ledger says whether a stay counts.
alter table public.checkin_ledger alter column counts_for_quorum drop default;

-- Findings recorded before keep their figures; they never told voters apart (null).
alter table public.quorum_findings add column present_voting integer;

-- The register's figure for a new meeting's "Stimmberechtigte Mitglieder".
create or replace function public.voting_member_count(p_org_id uuid)
returns integer
language sql stable security definer
set search_path = ''
as $$
  select count(*)::integer
  from public.members m
  left join public.member_categories k on k.id = m.category_id
  where m.organization_id = p_org_id and private.is_organization_user(p_org_id)
    and m.is_active and m.is_confirmed and private.counts_for_quorum(k.voting_right_type)
$$;

create or replace function private.figures_at(p_event public.events, p_at timestamptz)
returns json
language sql stable
set search_path = ''
as $$
  select json_build_object(
    'at', p_at,
    'present', count(*),
    'present_voting', count(*) filter (where p.counts_for_quorum),
    'required', private.required_count(p_event),
    -- without entitled members entered nobody can say whether the meeting has its quorum
    'reached', p_event.member_count > 0
      and count(*) filter (where p.counts_for_quorum) >= private.required_count(p_event),
    -- the ledger notes members without a category as "none"; they vote, so their weight of
    -- one is a full vote
    'weights', json_build_object(
      'full', coalesce(sum(p.voting_weight) filter (where p.voting_right_type = 'full'
        or (p.voting_right_type = 'none' and p.counts_for_quorum)), 0),
      'partial', coalesce(sum(p.voting_weight) filter (where p.voting_right_type = 'partial'), 0),
      'none', coalesce(sum(p.voting_weight) filter (where p.voting_right_type = 'none'
        and not p.counts_for_quorum), 0)))
  from private.present_at(p_event.id, p_at) p
$$;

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
  v_counts boolean;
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

  select * into v_category from public.member_categories k where k.id = v_member.category_id;
  v_counts := private.counts_for_quorum(v_category.voting_right_type);

  insert into public.checkins as c (event_id, member_id, is_present, checked_in_at,
    checked_out_at, counts_for_quorum)
  values (v_event.id, v_member.id, true, v_at, null, v_counts)
  on conflict (event_id, member_id) do update set
    is_present = not c.is_present,
    checked_in_at = case when c.is_present then c.checked_in_at else v_at end,
    -- a new check-in starts a new stay, so the old check-out time no longer applies
    checked_out_at = case when c.is_present then v_at else null end,
    counts_for_quorum = case when c.is_present then c.counts_for_quorum else v_counts end
  -- a check-out carries what its stay counted, so the stay ends where it began
  returning c.is_present, c.counts_for_quorum into v_present, v_counts;

  -- The door tells card from hand; the office's own toggles are always the office's.
  v_source := case
    when not v_door then 'office'
    when p_source in ('card', 'hand') then p_source
    else 'card' end;
  insert into public.checkin_ledger (event_id, member_id, member_number, first_name, last_name,
    voting_right_type, voting_weight, direction, at, source, device_name, counts_for_quorum)
  values (v_event.id, v_member.id, v_member.member_number, v_member.first_name,
    v_member.last_name, coalesce(v_category.voting_right_type, 'none'),
    coalesce(v_category.voting_weight, 1), case when v_present then 'in' else 'out' end, v_at,
    v_source, nullif(left(btrim(coalesce(p_device_name, '')), 60), ''), v_counts);

  return json_build_object(
    'success', true,
    'first_name', v_member.first_name,
    'last_name', v_member.last_name,
    'action', case when v_present then 'in' else 'out' end);
end
$$;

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
          'counts_for_quorum', p.counts_for_quorum, 'since', p.at)
        order by p.last_name, p.first_name)
      from private.present_at(v_event.id, v_at) p), '[]'::jsonb)))::json;
end
$$;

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
  -- Without the number of entitled members a finding would read "reached" in the minutes.
  if v_event.member_count <= 0 then
    perform set_config('response.status', '409', true);
    return json_build_object('error', 'member_count_missing');
  end if;
  if char_length(v_label) > 200 then
    perform set_config('response.status', '400', true);
    return json_build_object('error', 'label_too_long');
  end if;

  v_figures := private.figures_at(v_event, clock_timestamp());
  insert into public.quorum_findings (event_id, found_at, label, present, present_voting,
    required, reached, weight_full, weight_partial, weight_none, source)
  values (v_event.id, (v_figures ->> 'at')::timestamptz, v_label,
    (v_figures ->> 'present')::integer, (v_figures ->> 'present_voting')::integer,
    (v_figures ->> 'required')::integer, (v_figures ->> 'reached')::boolean,
    (v_figures -> 'weights' ->> 'full')::numeric, (v_figures -> 'weights' ->> 'partial')::numeric,
    (v_figures -> 'weights' ->> 'none')::numeric,
    case when v_door then 'door' else 'office' end)
  returning * into v_finding;
  return row_to_json(v_finding);
end
$$;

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
    'member_count_missing', v_event.member_count <= 0,
    'latest_finding', case when v_latest.id is null then null else jsonb_build_object(
      'found_at', v_latest.found_at, 'label', v_latest.label, 'present', v_latest.present,
      'present_voting', v_latest.present_voting, 'required', v_latest.required,
      'reached', v_latest.reached) end))::json;
end
$$;

revoke all on function private.counts_for_quorum(text) from public, anon, authenticated;
revoke all on function public.voting_member_count(uuid) from public;
grant execute on function public.voting_member_count(uuid) to authenticated, service_role;
