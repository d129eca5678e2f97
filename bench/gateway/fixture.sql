-- Benchmark organization: 500 active members in four categories, a running event.
-- Variables: :'bench_user' (an Auth user id that becomes the office user).
\set ON_ERROR_STOP on
begin;
insert into public.organizations (id, name, slug, industry, created_by)
values ('00000000-0000-4000-8000-00000000b001', 'Benchmark e.V.', 'benchmark-ev', 'Sport', :'bench_user');
insert into public.organization_members (organization_id, user_id, role)
values ('00000000-0000-4000-8000-00000000b001', :'bench_user', 'org_admin');
insert into public.member_categories (id, organization_id, name, voting_right_type, color)
select ('00000000-0000-4000-8000-0000000c000' || i)::uuid, '00000000-0000-4000-8000-00000000b001',
       (array['Aktiv', 'Passiv', 'Jugend', 'Gast'])[i], (array['full', 'partial', 'full', 'none'])[i], '#2563EB'
from generate_series(1, 4) as i;
insert into public.members (organization_id, first_name, last_name, member_number, category_id, is_active, is_confirmed)
select '00000000-0000-4000-8000-00000000b001', 'Vorname' || i, 'Nachname' || lpad(i::text, 3, '0'),
       'B' || lpad(i::text, 4, '0'),
       case when i % 10 = 0 then null else ('00000000-0000-4000-8000-0000000c000' || (i % 4 + 1))::uuid end,
       true, i % 25 <> 0
from generate_series(1, 500) as i;
insert into public.events (id, organization_id, name, event_date, member_count, status, is_active,
  event_code, board_id, board_pin, checkin_id, checkin_pin)
values ('00000000-0000-4000-8000-00000000e001', '00000000-0000-4000-8000-00000000b001', 'Benchmark',
  '2026-03-22 19:00', 500, 'running', true, 'BEN001', 'BEN002', 'B003', 'BENCH1', 'B123');
-- the door as open_checkin leaves it: only the key's hash is stored
insert into private.door_keys (key_hash, event_id)
values (extensions.digest('bench-door-key', 'sha256'), '00000000-0000-4000-8000-00000000e001');
commit;
