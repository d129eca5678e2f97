-- Demo organization for trying the program out. Running it again replaces the
-- demo organization and its office user. Reads the demo user's password from
-- the environment variable TESSARO_DEMO_PASSWORD.
\set ON_ERROR_STOP on
\getenv demo_password TESSARO_DEMO_PASSWORD
\set QUIET on
set client_min_messages = warning;

begin;

delete from public.organizations where slug = 'tsv-musterstadt-demo';
delete from auth.users where lower(email) = 'demo@tessaro.example';

create temporary table demo (key text primary key, value text) on commit drop;

with new_user as (
  insert into auth.users (email, encrypted_password, email_confirmed_at, raw_app_meta_data)
  values ('demo@tessaro.example', extensions.crypt(:'demo_password', extensions.gen_salt('bf')), now(),
          '{"provider": "email", "providers": ["email"]}')
  returning id
)
insert into demo select 'user_id', id::text from new_user;

-- The functions below check the caller like any request of the demo user would.
select set_config('request.jwt.claims',
  json_build_object('sub', (select value from demo where key = 'user_id'), 'role', 'authenticated')::text,
  true) \gset

with new_org as (
  insert into public.organizations (name, slug, industry, is_landesverband, contact_salutation,
    contact_last_name, contact_email, contact_plz, contact_city, created_by)
  values ('TSV Musterstadt (Demo)', 'tsv-musterstadt-demo', 'Sportverein', false, 'Frau',
    'Muster', 'demo@tessaro.example', '10115', 'Berlin', auth.uid())
  returning id
)
insert into demo select 'organization_id', id::text from new_org;

insert into public.organization_members (organization_id, user_id, role)
select (select value::uuid from demo where key = 'organization_id'), auth.uid(), 'org_admin';

insert into public.member_categories (organization_id, name, voting_right_type, voting_weight, color)
select (select value::uuid from demo where key = 'organization_id'), c.name, c.voting, c.weight, c.color
from (values
  ('Ordentliche Mitglieder', 'full', 1.0, '#16A34A'),
  ('Fördermitglieder', 'partial', 1.0, '#D97706'),
  ('Ehrenmitglieder', 'full', 2.0, '#2563EB'),
  ('Gäste', 'none', 1.0, '#64748B')
) as c(name, voting, weight, color);

-- 40 members from a fixed list of names; every fifth is a supporting member, a few
-- are honorary, the last two are provisional members waiting for confirmation.
insert into public.members (organization_id, first_name, last_name, email, member_number,
  category_id, is_active, is_confirmed)
select o.id, n.first_name, n.last_name,
  lower(n.first_name || '.' || n.last_name) || '@example.org',
  public.generate_member_number(o.id),
  (select c.id from public.member_categories c where c.organization_id = o.id and c.name =
     case when n.i % 13 = 0 then 'Ehrenmitglieder'
          when n.i % 5 = 0 then 'Fördermitglieder'
          else 'Ordentliche Mitglieder' end),
  n.i <> 37,
  n.i <= 38
from (select value::uuid as id from demo where key = 'organization_id') o
cross join lateral (
  select row_number() over () as i, v.first_name, v.last_name
  from (values
    ('Anna', 'Bauer'), ('Ben', 'Becker'), ('Clara', 'Braun'), ('David', 'Fischer'),
    ('Emma', 'Frank'), ('Felix', 'Hartmann'), ('Greta', 'Hoffmann'), ('Hannes', 'Jung'),
    ('Ida', 'Keller'), ('Jonas', 'Klein'), ('Klara', 'Koch'), ('Lukas', 'König'),
    ('Lena', 'Krause'), ('Max', 'Lange'), ('Mia', 'Lehmann'), ('Noah', 'Maier'),
    ('Olivia', 'Meyer'), ('Paul', 'Müller'), ('Paula', 'Neumann'), ('Quentin', 'Peters'),
    ('Rosa', 'Richter'), ('Samuel', 'Schäfer'), ('Sophie', 'Schmidt'), ('Tim', 'Schmitz'),
    ('Ute', 'Schneider'), ('Valentin', 'Schulz'), ('Wiebke', 'Schwarz'), ('Xaver', 'Vogel'),
    ('Yvonne', 'Wagner'), ('Zoe', 'Weber'), ('Anton', 'Werner'), ('Berta', 'Wolf'),
    ('Carl', 'Zimmermann'), ('Dora', 'Walter'), ('Erik', 'Roth'), ('Frieda', 'Sommer'),
    ('Georg', 'Winkler'), ('Helene', 'Berger'), ('Ilse', 'Seidel'), ('Jakob', 'Lorenz')
  ) as v(first_name, last_name)
) n;

with codes as (
  select public.generate_event_code(6) as event_code, public.generate_event_code(6) as board_id,
         public.generate_event_code(4) as board_pin, public.generate_event_code(6) as checkin_id,
         public.generate_event_code(4) as checkin_pin
), new_event as (
  insert into public.events (organization_id, name, description, location, event_date,
    quorum_percentage, quorum_plus_one, member_count, status, is_active,
    event_code, board_id, board_pin, checkin_id, checkin_pin)
  select (select value::uuid from demo where key = 'organization_id'),
    'Jahreshauptversammlung', 'Wahl des Vorstands und Haushalt', 'Vereinsheim',
    date_trunc('minute', (now() at time zone 'Europe/Berlin') - interval '30 minutes'),
    50, true, 36, 'running', true,
    codes.event_code, codes.board_id, codes.board_pin, codes.checkin_id, codes.checkin_pin
  from codes
  returning id, checkin_id, checkin_pin
)
insert into demo
select 'running_event_id', id::text from new_event
union all select 'checkin_id', checkin_id from new_event
union all select 'checkin_pin', checkin_pin from new_event;

insert into public.events (organization_id, name, location, event_date, quorum_percentage,
  quorum_plus_one, member_count, status, is_active,
  event_code, board_id, board_pin, checkin_id, checkin_pin)
select (select value::uuid from demo where key = 'organization_id'),
  'Sommerfest-Planung', 'Clubraum',
  date_trunc('day', (now() at time zone 'Europe/Berlin') + interval '14 days') + interval '19 hours',
  25, false, 36, 'planned', false,
  public.generate_event_code(6), public.generate_event_code(6), public.generate_event_code(4),
  public.generate_event_code(6), public.generate_event_code(4);

select
  (select value from demo where key = 'organization_id') as organization_id,
  (select value from demo where key = 'running_event_id') as running_event_id,
  (select value from demo where key = 'checkin_id') as checkin_id,
  (select value from demo where key = 'checkin_pin') as checkin_pin
\gset

commit;

\echo '# Demo-Organisation "TSV Musterstadt (Demo)" mit 40 Mitgliedern, einem laufenden und einem geplanten Event.'
\echo '# Anmeldung im Büro mit E-Mail und Passwort, Einlass-Terminal mit Einlass-ID und PIN.'
\echo TESSARO_DEMO_EMAIL=demo@tessaro.example
\echo TESSARO_DEMO_PASSWORD=:demo_password
\echo TESSARO_DEMO_CHECKIN_ID=:checkin_id
\echo TESSARO_DEMO_CHECKIN_PIN=:checkin_pin
\echo TESSARO_DEMO_ORGANIZATION_ID=:organization_id
\echo TESSARO_DEMO_RUNNING_EVENT_ID=:running_event_id
