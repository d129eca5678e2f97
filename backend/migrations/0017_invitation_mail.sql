-- Outgoing mail waits in a queue until a sender takes it. The local gateway listens on
-- the channel `tessaro_mail_queue`, writes each message to its outbox and deletes the row
-- in the same transaction. A hosted project has no such sender: there the inviter passes
-- the code on by hand, as the program shows it once anyway.
--
-- A queued invitation holds the code in plain text until it is delivered; the invitation
-- itself keeps only the code's hash. Withdrawing, replacing or accepting an invitation
-- drops its undelivered mail with it.

create table private.mail_queue (
  id uuid primary key default gen_random_uuid(),
  kind text not null,
  to_address text not null,
  subject text not null,
  body text not null,
  invitation_id uuid references public.organization_invitations (id) on delete cascade,
  created_at timestamptz not null default now(),
  -- the kind names the outbox file; address and subject become header lines
  constraint mail_queue_kind_check check (kind ~ '^[a-z][a-z_]{0,31}$'),
  constraint mail_queue_to_address_check check (to_address ~ '^[^@[:space:]]+@[^@[:space:]]+$'),
  constraint mail_queue_subject_check check (subject !~ '[\r\n]')
);
create index mail_queue_created_idx on private.mail_queue (created_at, id);
create index mail_queue_invitation_idx on private.mail_queue (invitation_id);

revoke all on private.mail_queue from public, anon, authenticated;
grant all on private.mail_queue to service_role;
alter table private.mail_queue enable row level security;

-- The local gateway's own role takes the queue; a hosted project has no such role.
do $$
begin
  if exists (select from pg_roles where rolname = 'tessaro_auth_admin') then
    grant usage on schema private to tessaro_auth_admin;
    -- update only for the row lock that lets two gateways take different messages
    grant select, update, delete on private.mail_queue to tessaro_auth_admin;
    create policy mail_queue_delivery on private.mail_queue
      for all to tessaro_auth_admin using (true);
  end if;
end
$$;

create or replace function private.notify_mail_queue()
returns trigger
language plpgsql
set search_path = ''
as $$
begin
  perform pg_notify('tessaro_mail_queue', '');
  return null;
end
$$;

create trigger mail_queue_notify
  after insert on private.mail_queue
  for each statement execute function private.notify_mail_queue();

-- Once the code is used, a mail still waiting with it has nothing left to say.
create or replace function private.drop_mail_of_used_invitation()
returns trigger
language plpgsql
set search_path = ''
as $$
begin
  delete from private.mail_queue q where q.invitation_id = new.id;
  return null;
end
$$;

create trigger organization_invitations_drop_mail_when_used
  after update of accepted_at on public.organization_invitations
  for each row when (new.accepted_at is not null)
  execute function private.drop_mail_of_used_invitation();

create or replace function private.role_label(p_role text)
returns text
language sql immutable
set search_path = ''
as $$
  select case p_role when 'board' then 'Vorstand' when 'office' then 'Büro' else p_role end
$$;

-- Answers the new invitation with its code, the only time the code is shown, and queues
-- a mail with the code to the invited address. A new invitation to the same address
-- replaces an open one (and its mail, if still queued).
create or replace function public.invite_colleague(p_email text, p_role text)
returns json
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_organization uuid := private.board_organization_id();
  v_email text := lower(btrim(coalesce(p_email, '')));
  v_code text;
  v_shown_code text;
  v_organization_name text;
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
  v_shown_code := substr(v_code, 1, 4) || '-' || substr(v_code, 5, 4) || '-' || substr(v_code, 9, 4);
  insert into public.organization_invitations (organization_id, email, role, code_hash,
    invited_by, invited_by_name)
  values (v_organization, v_email, p_role, private.invitation_code_hash(v_code), auth.uid(),
    private.user_label(auth.uid()))
  returning * into v_invitation;

  select o.name into v_organization_name from public.organizations o where o.id = v_organization;
  insert into private.mail_queue (kind, to_address, subject, body, invitation_id)
  values (
    'invitation',
    v_invitation.email,
    'Einladung zu ' || regexp_replace(v_organization_name, '[[:cntrl:]]+', ' ', 'g') || ' in Tessaro',
    format(E'Hallo,\n\n'
      || E'%s lädt dich ein, das Mitgliederregister von „%s“ in Tessaro mitzuführen, '
      || E'mit der Rolle „%s“.\n\n'
      || E'Dein Einladungscode: %s\n\n'
      || E'So nimmst du die Einladung an: Tessaro öffnen, registrieren oder anmelden, im '
      || E'Einrichtungsschritt „Einladung annehmen“ wählen und den Code eingeben. Dein Konto '
      || E'muss die E-Mail-Adresse %s haben.\n\n'
      || E'Der Code gilt einmal und bis zum %s Uhr.\n\n'
      || E'Wenn du mit dieser Einladung nichts anfangen kannst, lass sie einfach verfallen.',
      coalesce(v_invitation.invited_by_name, 'Der Vorstand'),
      v_organization_name,
      private.role_label(v_invitation.role),
      v_shown_code,
      v_invitation.email,
      to_char(v_invitation.expires_at at time zone 'Europe/Berlin', 'DD.MM.YYYY, HH24:MI')),
    v_invitation.id);

  return json_build_object(
    'id', v_invitation.id,
    'email', v_invitation.email,
    'role', v_invitation.role,
    'expires_at', v_invitation.expires_at,
    'code', v_shown_code);
end
$$;

revoke all on function private.notify_mail_queue(), private.drop_mail_of_used_invitation(),
  private.role_label(text) from public;
grant execute on function private.notify_mail_queue(), private.drop_mail_of_used_invitation(),
  private.role_label(text) to anon, authenticated, service_role;

revoke all on function public.invite_colleague(text, text) from public, anon;
grant execute on function public.invite_colleague(text, text) to authenticated, service_role;
