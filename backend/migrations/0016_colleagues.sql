-- An organization's register is kept by several accounts, each with a role:
--   'board'  (shown as "Vorstand"): everything, including the organization's own settings,
--            deleting it and managing its colleagues;
--   'office' (shown as "Büro"): members, categories, pending members, events, exports and
--            quorum findings, but not the organization's settings, its deletion or colleagues.
-- Roles are stored as these codes; the program shows the German names. An organization
-- always keeps at least one board member.
--
-- Colleagues join through an invitation: a random code, valid for seven days and for one
-- use, kept only as its SHA-256 hash. The inviter sees the code once and passes it on; the
-- colleague's account must have the invited e-mail address.

-- Roles ---------------------------------------------------------------------------------

update public.organization_members set role = 'board' where role is distinct from 'office';

alter table public.organization_members
  alter column role set default 'board',
  add constraint organization_members_role_check check (role in ('board', 'office'));

-- Programs from before roles link an organization's creator as 'org_admin'.
create or replace function private.role_from_earlier_name()
returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if new.role = 'org_admin' then
    new.role := 'board';
  end if;
  return new;
end
$$;

create trigger organization_members_earlier_role_name
  before insert or update of role on public.organization_members
  for each row execute function private.role_from_earlier_name();

create or replace function private.is_organization_board(p_organization_id uuid)
returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.organization_members m
    where m.user_id = auth.uid() and m.organization_id = p_organization_id and m.role = 'board'
  )
$$;

-- The organization the caller sits on the board of; null for everyone else.
create or replace function private.board_organization_id()
returns uuid
language sql stable security definer
set search_path = ''
as $$
  select m.organization_id from public.organization_members m
  where m.user_id = auth.uid() and m.role = 'board'
  order by m.created_at
  limit 1
$$;

drop policy organizations_office_update on public.organizations;
drop policy organizations_office_delete on public.organizations;

create policy organizations_board_update on public.organizations
  for update to authenticated
  using ((select private.is_organization_board(id)))
  with check ((select private.is_organization_board(id)));

create policy organizations_board_delete on public.organizations
  for delete to authenticated
  using ((select private.is_organization_board(id)));

drop policy organization_members_onboarding_insert on public.organization_members;
create policy organization_members_onboarding_insert on public.organization_members
  for insert to authenticated
  with check (user_id = (select auth.uid())
    and role = 'board'
    and private.can_claim_organization(organization_id));

-- The last board member can be neither demoted nor removed, also not by two colleagues
-- demoting each other at the same moment: changes of one organization's board queue on a
-- lock, and each looks at the board as the one before left it. The rule gives way when the
-- organization itself, or the board member's account, is being deleted.
create or replace function private.keep_a_board_member()
returns trigger
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  if old.role <> 'board'
     or (tg_op = 'UPDATE' and new.role = 'board' and new.organization_id = old.organization_id) then
    return null;
  end if;
  perform pg_advisory_xact_lock(7311106, hashtext(old.organization_id::text));
  if not exists (select 1 from public.organizations o where o.id = old.organization_id)
     or not exists (select 1 from auth.users u where u.id = old.user_id) then
    return null;
  end if;
  if not exists (
    select 1 from public.organization_members m
    where m.organization_id = old.organization_id and m.role = 'board'
  ) then
    raise exception 'Die Organisation braucht mindestens ein Mitglied im Vorstand.'
      using errcode = 'P0001', hint = 'last_board_member';
  end if;
  return null;
end
$$;

create trigger organization_members_keep_a_board_member
  after update or delete on public.organization_members
  for each row execute function private.keep_a_board_member();

-- Colleagues ----------------------------------------------------------------------------

-- How a colleague is named in the register's history: the name given at registration,
-- else the e-mail address. The door's own writes are the door's.
create or replace function private.user_label(p_user_id uuid)
returns text
language sql stable security definer
set search_path = ''
as $$
  select case
    when p_user_id is not null then (
      select coalesce(nullif(btrim(u.raw_user_meta_data ->> 'full_name'), ''),
                      nullif(btrim(u.raw_user_meta_data ->> 'name'), ''),
                      u.email)
      from auth.users u where u.id = p_user_id)
    when auth.role() = 'anon' then 'Einlass'
  end
$$;

create or replace function public.list_colleagues()
returns table (
  user_id uuid,
  email text,
  name text,
  role text,
  member_since timestamptz,
  last_sign_in_at timestamptz)
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_organization uuid := private.board_organization_id();
begin
  if v_organization is null then
    raise exception 'Nur der Vorstand sieht die Kolleginnen und Kollegen.' using errcode = '42501';
  end if;
  return query
    select m.user_id, u.email::text, private.user_label(m.user_id), m.role, m.created_at,
      u.last_sign_in_at
    from public.organization_members m
    join auth.users u on u.id = m.user_id
    where m.organization_id = v_organization
    order by m.role = 'board' desc, lower(coalesce(u.email, '')), m.created_at;
end
$$;

create or replace function public.set_colleague_role(p_user_id uuid, p_role text)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_organization uuid := private.board_organization_id();
begin
  if v_organization is null then
    raise exception 'Nur der Vorstand kann Rollen ändern.' using errcode = '42501';
  end if;
  if p_role is null or p_role not in ('board', 'office') then
    raise exception 'Bitte wähle die Rolle „Vorstand“ oder „Büro“.' using errcode = '22023';
  end if;
  update public.organization_members m set role = p_role
  where m.organization_id = v_organization and m.user_id = p_user_id;
  if not found then
    raise exception 'Diese Person gehört nicht mehr zu deiner Organisation.' using errcode = 'P0001';
  end if;
end
$$;

-- A removed colleague loses the organization's data with the next request, also with an
-- access token that is still valid: every access rule asks organization_members.
create or replace function public.remove_colleague(p_user_id uuid)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_organization uuid := private.board_organization_id();
begin
  if v_organization is null then
    raise exception 'Nur der Vorstand kann Kolleginnen und Kollegen entfernen.' using errcode = '42501';
  end if;
  delete from public.organization_members m
  where m.organization_id = v_organization and m.user_id = p_user_id;
  if not found then
    raise exception 'Diese Person gehört nicht mehr zu deiner Organisation.' using errcode = 'P0001';
  end if;
end
$$;

-- Invitations ---------------------------------------------------------------------------

create table public.organization_invitations (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  email text not null,
  role text not null,
  code_hash bytea not null,
  invited_by uuid,
  invited_by_name text,
  created_at timestamptz not null default now(),
  expires_at timestamptz not null default now() + interval '7 days',
  accepted_at timestamptz,
  accepted_by uuid,
  constraint organization_invitations_role_check check (role in ('board', 'office')),
  constraint organization_invitations_email_check check (email = lower(btrim(email))
    and email ~ '^[^@[:space:]]+@[^@[:space:]]+\.[^@[:space:]]+$'),
  constraint organization_invitations_code_hash_unique unique (code_hash)
);
create index organization_invitations_organization_idx
  on public.organization_invitations (organization_id, email);

revoke all on public.organization_invitations from anon, authenticated;
grant all on public.organization_invitations to service_role;
-- the code's hash stays in the database
grant select (id, organization_id, email, role, invited_by_name, created_at, expires_at,
  accepted_at) on public.organization_invitations to authenticated;
alter table public.organization_invitations enable row level security;

create policy organization_invitations_board_select on public.organization_invitations
  for select to authenticated
  using ((select private.is_organization_board(organization_id)));

create or replace function private.invitation_code_hash(p_code text)
returns bytea
language sql immutable
set search_path = ''
as $$
  select extensions.digest(regexp_replace(upper(coalesce(p_code, '')), '[^0-9A-Z]', '', 'g'), 'sha256')
$$;

-- Answers the new invitation with its code, the only time the code is shown. A new
-- invitation to the same address replaces an open one.
create or replace function public.invite_colleague(p_email text, p_role text)
returns json
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_organization uuid := private.board_organization_id();
  v_email text := lower(btrim(coalesce(p_email, '')));
  v_code text;
  v_invitation public.organization_invitations%rowtype;
begin
  if v_organization is null then
    raise exception 'Nur der Vorstand kann Kolleginnen und Kollegen einladen.' using errcode = '42501';
  end if;
  if v_email !~ '^[^@[:space:]]+@[^@[:space:]]+\.[^@[:space:]]+$' then
    raise exception 'Bitte gib eine gültige E-Mail-Adresse ein.' using errcode = '22023';
  end if;
  if p_role is null or p_role not in ('board', 'office') then
    raise exception 'Bitte wähle die Rolle „Vorstand“ oder „Büro“.' using errcode = '22023';
  end if;
  if exists (
    select 1 from public.organization_members m join auth.users u on u.id = m.user_id
    where m.organization_id = v_organization and lower(u.email) = v_email
  ) then
    raise exception 'Diese Person gehört bereits zu deiner Organisation.' using errcode = 'P0001';
  end if;

  delete from public.organization_invitations i
  where i.organization_id = v_organization and i.email = v_email and i.accepted_at is null;
  v_code := private.random_code(12);
  insert into public.organization_invitations (organization_id, email, role, code_hash,
    invited_by, invited_by_name)
  values (v_organization, v_email, p_role, private.invitation_code_hash(v_code), auth.uid(),
    private.user_label(auth.uid()))
  returning * into v_invitation;
  return json_build_object(
    'id', v_invitation.id,
    'email', v_invitation.email,
    'role', v_invitation.role,
    'expires_at', v_invitation.expires_at,
    'code', substr(v_code, 1, 4) || '-' || substr(v_code, 5, 4) || '-' || substr(v_code, 9, 4));
end
$$;

create or replace function public.withdraw_invitation(p_invitation_id uuid)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_organization uuid := private.board_organization_id();
begin
  if v_organization is null then
    raise exception 'Nur der Vorstand kann Einladungen zurückziehen.' using errcode = '42501';
  end if;
  delete from public.organization_invitations i
  where i.id = p_invitation_id and i.organization_id = v_organization and i.accepted_at is null;
  if not found then
    raise exception 'Diese Einladung ist nicht mehr offen.' using errcode = 'P0001';
  end if;
end
$$;

-- The signed-in account joins the organization of the invitation with this code. The
-- answer is {"organization_id", "role"} or {"error": …}: "invalid" (no such code, or it was
-- withdrawn), "used", "expired", "wrong_email", "has_organization", "too_many_attempts"
-- (with HTTP status 429). Wrong codes count towards the throttle of the door's codes, per
-- account, so the failures are kept and the answer is not raised.
create or replace function public.accept_invitation(p_code text)
returns json
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_user uuid := auth.uid();
  v_client text := 'invitation:' || coalesce(auth.uid()::text, '');
  v_email text;
  v_invitation public.organization_invitations%rowtype;
begin
  if v_user is null then
    raise exception 'Bitte melde dich an, um eine Einladung anzunehmen.' using errcode = '42501';
  end if;
  if exists (select 1 from public.organization_members m where m.user_id = v_user) then
    return json_build_object('error', 'has_organization');
  end if;
  if private.guesses_exhausted('invitation', v_client) then
    perform set_config('response.status', '429', true);
    return json_build_object('error', 'too_many_attempts');
  end if;

  select * into v_invitation from public.organization_invitations i
  where i.code_hash = private.invitation_code_hash(p_code)
  for update;
  if not found then
    insert into private.checkin_failures (checkin_id, client_key) values ('invitation', v_client);
    return json_build_object('error', 'invalid');
  end if;
  if v_invitation.accepted_at is not null then
    return json_build_object('error', 'used');
  end if;
  if v_invitation.expires_at <= now() then
    return json_build_object('error', 'expired');
  end if;
  select lower(u.email) into v_email from auth.users u where u.id = v_user;
  if v_email is distinct from v_invitation.email then
    return json_build_object('error', 'wrong_email');
  end if;

  insert into public.organization_members (organization_id, user_id, role)
  values (v_invitation.organization_id, v_user, v_invitation.role);
  update public.organization_invitations i set accepted_at = now(), accepted_by = v_user
  where i.id = v_invitation.id;
  return json_build_object('organization_id', v_invitation.organization_id,
    'role', v_invitation.role);
end
$$;

revoke all on function private.role_from_earlier_name(), private.is_organization_board(uuid),
  private.board_organization_id(), private.keep_a_board_member(), private.user_label(uuid),
  private.invitation_code_hash(text)
  from public;
grant execute on function private.role_from_earlier_name(), private.is_organization_board(uuid),
  private.board_organization_id(), private.keep_a_board_member(), private.user_label(uuid)
  to anon, authenticated, service_role;

revoke all on function public.list_colleagues(), public.set_colleague_role(uuid, text),
  public.remove_colleague(uuid), public.invite_colleague(text, text),
  public.withdraw_invitation(uuid), public.accept_invitation(text)
  from public, anon;
grant execute on function public.list_colleagues(), public.set_colleague_role(uuid, text),
  public.remove_colleague(uuid), public.invite_colleague(text, text),
  public.withdraw_invitation(uuid), public.accept_invitation(text)
  to authenticated, service_role;

-- Who changed what ----------------------------------------------------------------------

-- Members, categories and events name who created and who last changed them. The
-- database sets these columns whatever a request sends; the names are kept as text, so a
-- colleague who left stays named.
alter table public.members
  add column created_by uuid,
  add column created_by_name text,
  add column updated_at timestamptz not null default now(),
  add column updated_by uuid,
  add column updated_by_name text;
alter table public.member_categories
  add column created_by uuid,
  add column created_by_name text,
  add column updated_at timestamptz not null default now(),
  add column updated_by uuid,
  add column updated_by_name text;
alter table public.events
  add column created_by uuid,
  add column created_by_name text,
  add column updated_at timestamptz not null default now(),
  add column updated_by uuid,
  add column updated_by_name text;
update public.members set updated_at = created_at;
update public.member_categories set updated_at = created_at;
update public.events set updated_at = created_at;

create or replace function private.stamp_authorship()
returns trigger
language plpgsql
set search_path = ''
as $$
declare
  v_user uuid := auth.uid();
  v_name text := private.user_label(auth.uid());
begin
  if tg_op = 'INSERT' then
    -- a request's own creation time is not taken; seeds and restores by the administrator keep theirs
    if current_user in ('anon', 'authenticated') or new.created_at is null then
      new.created_at := now();
    end if;
    new.created_by := v_user;
    new.created_by_name := v_name;
  else
    new.created_at := old.created_at;
    new.created_by := old.created_by;
    new.created_by_name := old.created_by_name;
  end if;
  new.updated_at := now();
  new.updated_by := v_user;
  new.updated_by_name := v_name;
  return new;
end
$$;

revoke all on function private.stamp_authorship() from public;
grant execute on function private.stamp_authorship() to anon, authenticated, service_role;

-- Named to run after the other row triggers: members_check_write compares a door's update
-- with the row before and must not see these columns change.
create trigger members_stamp_authorship
  before insert or update on public.members
  for each row execute function private.stamp_authorship();
create trigger member_categories_stamp_authorship
  before insert or update on public.member_categories
  for each row execute function private.stamp_authorship();
create trigger events_stamp_authorship
  before insert or update on public.events
  for each row execute function private.stamp_authorship();
