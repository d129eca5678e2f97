-- Who may see and change which rows. Deny by default: every table has row-level
-- security, and the API roles get only the privileges the screens need.
--
-- Two kinds of caller:
--   office: a signed-in user works on the organization it is linked to through
--           organization_members;
--   kiosk:  any caller (anonymous, or a user of another organization) that presents
--           the check-in ID and PIN of a running event in the headers x-checkin-id
--           and x-checkin-pin; it reaches exactly the door's data of that event.

create schema if not exists private;
revoke all on schema private from public;
grant usage on schema private to anon, authenticated, service_role;

-- Helpers run as their owner so that policies can consult other tables without
-- recursing into those tables' own policies. They only ever answer about the caller.

create or replace function private.user_organization_ids()
returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select m.organization_id
  from public.organization_members m
  where m.user_id = auth.uid()
$$;

create or replace function private.is_organization_user(p_organization_id uuid)
returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.organization_members m
    where m.user_id = auth.uid() and m.organization_id = p_organization_id
  )
$$;

create or replace function private.has_organization()
returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (select 1 from public.organization_members m where m.user_id = auth.uid())
$$;

-- Onboarding links its creator to a new organization; nobody joins an organization
-- that already has users, and nobody joins one created by someone else.
create or replace function private.can_claim_organization(p_organization_id uuid)
returns boolean
language sql stable security definer
set search_path = ''
as $$
  select auth.uid() is not null
    and exists (
      select 1 from public.organizations o
      where o.id = p_organization_id and o.created_by = auth.uid()
    )
    and not exists (
      select 1 from public.organization_members m where m.organization_id = p_organization_id
    )
$$;

create or replace function private.request_header(p_name text)
returns text
language plpgsql stable
set search_path = ''
as $$
declare
  raw text := nullif(current_setting('request.headers', true), '');
begin
  if raw is null then
    return null;
  end if;
  return raw::json ->> lower(p_name);
exception
  when invalid_text_representation then
    return null;
end
$$;

create or replace function private.kiosk_event_id()
returns uuid
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_id text := private.request_header('x-checkin-id');
  v_pin text := private.request_header('x-checkin-pin');
  v_event uuid;
begin
  if v_id is null or v_pin is null then
    return null;
  end if;
  select e.id into v_event
  from public.events e
  where e.status = 'running' and e.checkin_id = v_id and e.checkin_pin = v_pin;
  return v_event;
end
$$;

create or replace function private.kiosk_organization_id()
returns uuid
language sql stable security definer
set search_path = ''
as $$
  select e.organization_id from public.events e where e.id = private.kiosk_event_id()
$$;

revoke all on all functions in schema private from public;
grant execute on all functions in schema private to anon, authenticated, service_role;

-- Privileges. A hosted project grants everything on new tables to the API roles by
-- default, so start from nothing and grant what the screens use.

revoke all on public.organizations, public.organization_members, public.member_categories,
  public.members, public.events, public.checkins from anon, authenticated;
grant all on public.organizations, public.organization_members, public.member_categories,
  public.members, public.events, public.checkins to service_role;

grant select, insert, delete on public.organizations to authenticated;
grant update (name, slug, theme_color, industry, industry_party, industry_party_other,
  is_landesverband, contact_bundesland, contact_salutation, contact_last_name, contact_email,
  contact_plz, contact_city) on public.organizations to authenticated;
grant select, insert on public.organization_members to authenticated;
grant select, insert, update, delete on public.member_categories to authenticated;
grant select, insert, update, delete on public.members to authenticated;
grant select, insert, update, delete on public.events to authenticated;
-- check-ins are written by toggle_checkin_by_member_number only; the office deletes
-- the check-ins of a rejected provisional member
grant select, delete on public.checkins to authenticated;

-- The kiosk never sees the other access codes of its event.
grant select (id, organization_id, name, member_count, quorum_percentage, quorum_plus_one,
  status, is_active, checkin_id, checkin_pin) on public.events to anon;
grant select (id, organization_id, name, voting_right_type, voting_weight, color)
  on public.member_categories to anon;
grant select, insert on public.members to anon;
grant update (nfc_uid) on public.members to anon;
grant select on public.checkins to anon;

alter table public.organizations enable row level security;
alter table public.organization_members enable row level security;
alter table public.member_categories enable row level security;
alter table public.members enable row level security;
alter table public.events enable row level security;
alter table public.checkins enable row level security;

-- organizations

create policy organizations_office_select on public.organizations
  for select to authenticated
  using (id in (select private.user_organization_ids()));

create policy organizations_creator_select on public.organizations
  for select to authenticated
  using (created_by = (select auth.uid()));

-- onboarding's duplicate check looks for political organizations of the same party
-- and place; only a user who has no organization yet needs it
create policy organizations_onboarding_select on public.organizations
  for select to authenticated
  using (industry = 'Politik' and not (select private.has_organization()));

create policy organizations_insert on public.organizations
  for insert to authenticated
  with check (created_by = (select auth.uid()));

create policy organizations_office_update on public.organizations
  for update to authenticated
  using (id in (select private.user_organization_ids()))
  with check (id in (select private.user_organization_ids()));

create policy organizations_office_delete on public.organizations
  for delete to authenticated
  using (id in (select private.user_organization_ids()));

-- organization_members

create policy organization_members_select on public.organization_members
  for select to authenticated
  using (user_id = (select auth.uid())
    or organization_id in (select private.user_organization_ids()));

create policy organization_members_onboarding_insert on public.organization_members
  for insert to authenticated
  with check (user_id = (select auth.uid())
    and role = 'org_admin'
    and private.can_claim_organization(organization_id));

-- member_categories

create policy member_categories_office on public.member_categories
  for all to authenticated
  using (organization_id in (select private.user_organization_ids()))
  with check (organization_id in (select private.user_organization_ids()));

create policy member_categories_kiosk_select on public.member_categories
  for select to anon, authenticated
  using (organization_id = (select private.kiosk_organization_id()));

-- members

create policy members_office on public.members
  for all to authenticated
  using (organization_id in (select private.user_organization_ids()))
  with check (organization_id in (select private.user_organization_ids()));

create policy members_kiosk_select on public.members
  for select to anon, authenticated
  using (is_active and organization_id = (select private.kiosk_organization_id()));

-- the door creates provisional members only
create policy members_kiosk_insert on public.members
  for insert to anon, authenticated
  with check (organization_id = (select private.kiosk_organization_id())
    and is_active and not is_confirmed);

create policy members_kiosk_update on public.members
  for update to anon, authenticated
  using (is_active and organization_id = (select private.kiosk_organization_id()))
  with check (organization_id = (select private.kiosk_organization_id()));

-- events

create policy events_office on public.events
  for all to authenticated
  using (organization_id in (select private.user_organization_ids()))
  with check (organization_id in (select private.user_organization_ids()));

create policy events_kiosk_select on public.events
  for select to anon, authenticated
  using (id = (select private.kiosk_event_id()));

-- checkins

create policy checkins_office_select on public.checkins
  for select to authenticated
  using (event_id in (
    select e.id from public.events e
    where e.organization_id in (select private.user_organization_ids())));

create policy checkins_office_delete on public.checkins
  for delete to authenticated
  using (event_id in (
    select e.id from public.events e
    where e.organization_id in (select private.user_organization_ids())));

create policy checkins_kiosk_select on public.checkins
  for select to anon, authenticated
  using (event_id = (select private.kiosk_event_id()));

-- Rules the policies cannot express on their own. Runs as the caller, so a category
-- the caller cannot see counts as foreign.
create or replace function private.check_member_write()
returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if new.category_id is not null and not exists (
    select 1 from public.member_categories c
    where c.id = new.category_id and c.organization_id = new.organization_id
  ) then
    raise exception 'Die Kategorie gehört nicht zur Organisation des Mitglieds.'
      using errcode = '23503';
  end if;
  if tg_op = 'UPDATE'
     and current_user in ('anon', 'authenticated')
     and not private.is_organization_user(old.organization_id)
     and (to_jsonb(new) - 'nfc_uid') is distinct from (to_jsonb(old) - 'nfc_uid') then
    raise exception 'permission denied: am Einlass kann nur die Karten-UID eines Mitglieds geändert werden'
      using errcode = '42501';
  end if;
  return new;
end
$$;

create trigger members_check_write
  before insert or update on public.members
  for each row execute function private.check_member_write();
