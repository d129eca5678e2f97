-- Tables of the member register, meetings and attendance.

create table public.organizations (
  id uuid primary key default gen_random_uuid(),
  name text not null,
  slug text not null,
  theme_color text,
  industry text not null default '',
  industry_party text,
  industry_party_other text,
  is_landesverband boolean not null default false,
  contact_bundesland text,
  contact_salutation text not null default '',
  contact_last_name text not null default '',
  contact_email text not null default '',
  contact_plz text not null default '',
  contact_city text not null default '',
  -- onboarding reads the new row back before the creator is linked to it
  created_by uuid default auth.uid(),
  created_at timestamptz not null default now(),
  constraint organizations_theme_color_check
    check (theme_color is null or theme_color ~ '^#[0-9A-Fa-f]{6}$')
);
create index organizations_political_lookup_idx
  on public.organizations (industry, industry_party, is_landesverband, contact_plz, contact_bundesland);
create index organizations_created_by_idx on public.organizations (created_by);

create table public.organization_members (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  role text not null default 'org_admin',
  created_at timestamptz not null default now(),
  constraint organization_members_unique unique (organization_id, user_id)
);
create index organization_members_user_id_idx on public.organization_members (user_id);

create table public.member_categories (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  name text not null,
  voting_right_type text not null default 'full',
  voting_weight numeric not null default 1,
  color text not null default '#2563EB',
  created_at timestamptz not null default now(),
  constraint member_categories_voting_right_type_check
    check (voting_right_type in ('full', 'partial', 'none')),
  constraint member_categories_voting_weight_check
    check (voting_weight >= 1 and voting_weight * 2 = trunc(voting_weight * 2)),
  constraint member_categories_color_check
    check (color ~ '^#[0-9A-Fa-f]{6}$')
);
create index member_categories_organization_idx on public.member_categories (organization_id, name);

create table public.members (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  first_name text not null,
  last_name text not null,
  email text,
  member_number text,
  category_id uuid references public.member_categories (id) on delete set null,
  is_active boolean not null default true,
  is_confirmed boolean not null default true,
  nfc_uid text,
  created_at timestamptz not null default now(),
  constraint members_first_name_check check (btrim(first_name) <> ''),
  constraint members_last_name_check check (btrim(last_name) <> ''),
  -- a member card holds at most 16 bytes of member number
  constraint members_member_number_check
    check (member_number is null or octet_length(member_number) between 1 and 16),
  constraint members_member_number_unique unique (organization_id, member_number)
);
create index members_organization_last_name_idx on public.members (organization_id, last_name);
create index members_organization_state_idx on public.members (organization_id, is_active, is_confirmed);
create index members_category_idx on public.members (category_id);

create table public.events (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  name text not null,
  description text,
  location text,
  -- Europe/Berlin wall time as typed; a written offset is ignored
  event_date timestamp without time zone not null,
  quorum_percentage integer not null default 50,
  quorum_plus_one boolean not null default false,
  member_count integer not null default 0,
  status text not null default 'planned',
  is_active boolean not null default false,
  event_code text not null,
  board_id text not null,
  board_pin text not null,
  checkin_id text not null,
  checkin_pin text not null,
  finished_at timestamptz,
  delete_at timestamptz,
  created_at timestamptz not null default now(),
  constraint events_status_check check (status in ('planned', 'running', 'finished')),
  constraint events_quorum_percentage_check check (quorum_percentage between 1 and 100),
  constraint events_member_count_check check (member_count >= 0),
  constraint events_event_code_check check (event_code ~ '^[0-9A-Z]{6}$'),
  constraint events_board_id_check check (board_id ~ '^[0-9A-Z]{6}$'),
  constraint events_board_pin_check check (board_pin ~ '^[0-9A-Z]{4}$'),
  constraint events_checkin_id_check check (checkin_id ~ '^[0-9A-Z]{6}$'),
  constraint events_checkin_pin_check check (checkin_pin ~ '^[0-9A-Z]{4}$')
);
create index events_organization_date_idx on public.events (organization_id, event_date desc);
create index events_organization_status_idx on public.events (organization_id, status);
create unique index events_one_running_per_organization
  on public.events (organization_id) where status = 'running';
-- the door kiosk finds its event by this pair alone
create unique index events_checkin_codes_unique
  on public.events (checkin_id, checkin_pin) where status <> 'finished';

create table public.checkins (
  id uuid primary key default gen_random_uuid(),
  event_id uuid not null references public.events (id) on delete cascade,
  member_id uuid not null references public.members (id) on delete cascade,
  is_present boolean not null default true,
  checked_in_at timestamptz not null default now(),
  checked_out_at timestamptz,
  constraint checkins_event_member_unique unique (event_id, member_id)
);
create index checkins_member_idx on public.checkins (member_id, checked_in_at desc);
