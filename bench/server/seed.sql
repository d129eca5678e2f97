-- A regional server's register: 200 organizations of 1,000 members each (four categories,
-- one member in twenty without one; 960 active and confirmed, 20 pending, 20 inactive),
-- one running meeting per organization with 400 members present, a door key per meeting
-- and 20 office users, user i in organization i. Set-based, so it takes seconds.
-- The office users' password, drawn per run, comes from the environment
-- (BENCH_OFFICE_PASSWORD), so it never shows on a command line.
-- Prints, for the first 20 organizations, the door and the office user:
--   door|<event id>|<door key>     (the database keeps only the key's hash)
--   office|<e-mail>|<organization id>|<event id>
\set ON_ERROR_STOP on
\getenv office_password BENCH_OFFICE_PASSWORD
set client_min_messages = warning;
begin;
-- As the administrator's insert the row triggers would leave every row as written here
-- (they act for the door and the office), and the joins below already guarantee the
-- foreign keys; without the per-row work the seed takes half the time.
set local session_replication_role = replica;

create temporary table bench_org on commit drop as
  select i, gen_random_uuid() as id, gen_random_uuid() as event_id
  from generate_series(1, 200) as i;

insert into public.organizations (id, name, slug, industry, contact_salutation, contact_last_name,
  contact_email, contact_plz, contact_city)
select o.id, 'Verein ' || lpad(o.i::text, 3, '0') || ' e.V.', 'verein-' || lpad(o.i::text, 3, '0'),
       'Sportverein', 'Frau', 'Vorsitz', 'vorstand' || o.i || '@verein.example', '10115', 'Berlin'
from bench_org o;

insert into public.member_categories (organization_id, name, voting_right_type, color)
select o.id, c.name, c.voting, c.color
from bench_org o,
     (values ('Ordentliche Mitglieder', 'full', '#2563EB'), ('Fördermitglieder', 'partial', '#D97706'),
             ('Jugend', 'partial', '#0891B2'), ('Gäste', 'none', '#64748B')) as c(name, voting, color);

create temporary table bench_category on commit drop as
  select c.organization_id, c.id, row_number() over (partition by c.organization_id order by c.name) as n
  from public.member_categories c join bench_org o on o.id = c.organization_id;

-- Member j carries number 1000 + j; the doors toggle only the active ones (j <= 980).
with names as (
  select array['Anna','Ben','Clara','David','Emma','Felix','Greta','Hannes','Ida','Jonas','Karla','Lukas',
               'Mia','Noah','Olga','Paul','Quirin','Rosa','Simon','Tina','Uwe','Vera','Wilhelm','Xenia',
               'Yusuf','Zoe','Jürgen','Özlem'] as first,
         array['Müller','Schmidt','Schneider','Fischer','Weber','Meyer','Wagner','Becker','Schulz',
               'Hoffmann','Schäfer','Koch','Bauer','Richter','Klein','Wolf','Schröder','Neumann',
               'Schwarz','Zimmermann','Braun','Krüger','Hofmann','Hartmann','Lange','Schmitt','Werner',
               'Krause','Meier','Lehmann','Köhler','Huber','Kaiser','Fuchs','Peters','Möller','Weiß'] as last
)
insert into public.members (organization_id, first_name, last_name, email, member_number, category_id,
  is_active, is_confirmed)
select o.id,
       n.first[1 + (j * 7) % array_length(n.first, 1)],
       n.last[1 + (j * 13) % array_length(n.last, 1)] || case when j % 3 = 0 then '-' || n.last[1 + j % 11] else '' end,
       case when j % 4 = 0 then null else 'mitglied' || j || '@verein' || o.i || '.example' end,
       (1000 + j)::text,
       case when j % 20 = 0 then null else c.id end,
       j <= 980,
       j <= 960
from bench_org o
cross join names n
cross join generate_series(1, 1000) as j
left join bench_category c on c.organization_id = o.id and c.n = 1 + j % 4;

insert into public.events (id, organization_id, name, event_date, member_count, status, is_active,
  event_code, board_id, board_pin, checkin_id, checkin_pin)
select o.event_id, o.id, 'Jahreshauptversammlung', localtimestamp(0), 960, 'running', true,
       'E' || lpad(o.i::text, 5, '0'), 'B' || lpad(o.i::text, 5, '0'),
       upper(substr(md5(random()::text), 1, 4)), 'C' || lpad(o.i::text, 5, '0'),
       upper(substr(md5(random()::text), 1, 4))
from bench_org o;

-- The first 400 members of each meeting are present, each stay with its ledger row.
insert into public.checkins (event_id, member_id, is_present, checked_in_at, counts_for_quorum)
select o.event_id, m.id, true, now() - interval '30 minutes', coalesce(k.voting_right_type <> 'none', true)
from bench_org o
join public.members m on m.organization_id = o.id and m.member_number::int <= 1400
left join public.member_categories k on k.id = m.category_id;

insert into public.checkin_ledger (event_id, member_id, member_number, first_name, last_name,
  voting_right_type, voting_weight, direction, at, source, counts_for_quorum)
select c.event_id, m.id, m.member_number, m.first_name, m.last_name,
       coalesce(k.voting_right_type, 'none'), coalesce(k.voting_weight, 1), 'in', c.checked_in_at,
       'card', c.counts_for_quorum
from public.checkins c
join bench_org o on o.event_id = c.event_id
join public.members m on m.id = c.member_id
left join public.member_categories k on k.id = m.category_id;

-- The door as open_checkin leaves it: only the key's hash is stored.
create temporary table bench_door on commit drop as
  select o.i, o.event_id, encode(extensions.gen_random_bytes(32), 'hex') as door_key
  from bench_org o;
insert into private.door_keys (key_hash, event_id)
select extensions.digest(d.door_key, 'sha256'), d.event_id from bench_door d;

-- Office users as a confirmed sign-up leaves them, each in the office of one organization.
with new_user as (
  insert into auth.users (email, encrypted_password, email_confirmed_at, raw_app_meta_data)
  select 'buero' || o.i || '@verein' || o.i || '.example',
         extensions.crypt(:'office_password', extensions.gen_salt('bf')), now(),
         '{"provider": "email", "providers": ["email"]}'
  from bench_org o where o.i <= 20
  returning id, email
)
insert into public.organization_members (organization_id, user_id, role)
select o.id, u.id, 'office'
from new_user u join bench_org o on u.email = 'buero' || o.i || '@verein' || o.i || '.example';

\pset format unaligned
\pset tuples_only on
select 'door', d.event_id, d.door_key from bench_door d where d.i <= 20 order by d.i;
select 'office', 'buero' || o.i || '@verein' || o.i || '.example', o.id, o.event_id
from bench_org o where o.i <= 20 order by o.i;
commit;
analyze;
