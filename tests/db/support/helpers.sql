-- Test support, installed into the throw-away test cluster only: pgTAP, a fixture
-- store, and switches that act the way the gateway does for each request
-- (SET LOCAL ROLE, request.jwt.claims, request.headers).
\set ON_ERROR_STOP on
set client_min_messages = warning;

create schema if not exists tap;
create extension if not exists pgtap schema tap;
grant usage on schema tap to anon, authenticated;

create schema if not exists tests;
grant usage on schema tests to anon, authenticated;

create table tests.fixture (key text primary key, value text not null);

create function tests.fx(p_key text) returns text
language plpgsql stable security definer set search_path = ''
as $$
declare v text;
begin
  select f.value into v from tests.fixture f where f.key = p_key;
  if v is null then
    raise exception 'unknown fixture %', p_key;
  end if;
  return v;
end
$$;

create function tests.id(p_key text) returns uuid
language sql stable as $$ select tests.fx(p_key)::uuid $$;

create function tests.put(p_key text, p_value text) returns void
language sql as $$
  insert into tests.fixture values (p_key, p_value)
  on conflict (key) do update set value = excluded.value
$$;

-- The switches only set transaction-local settings; every test file runs in one
-- transaction and rolls back.
create function tests.as_admin() returns void
language plpgsql as $$
begin
  perform set_config('role', 'none', true);
  perform set_config('request.jwt.claims', '', true);
  perform set_config('request.headers', '', true);
end
$$;

create function tests.as_anon() returns void
language plpgsql as $$
begin
  perform tests.as_admin();
  perform set_config('request.jwt.claims', '{"role": "anon"}', true);
  perform set_config('role', 'anon', true);
end
$$;

create function tests.as_user(p_user uuid) returns void
language plpgsql as $$
begin
  perform tests.as_admin();
  perform set_config('request.jwt.claims',
    json_build_object('sub', p_user, 'role', 'authenticated')::text, true);
  perform set_config('role', 'authenticated', true);
end
$$;

-- A door kiosk: it opens with the check-in ID and PIN and then presents the door key it
-- got back. With p_user, a user of the same window is signed in and sends the key too.
create function tests.as_kiosk(p_checkin_id text, p_checkin_pin text, p_user uuid default null)
returns void
language plpgsql as $$
declare
  v_answer json;
begin
  perform tests.as_anon();
  v_answer := public.open_checkin(p_checkin_id, p_checkin_pin);
  if v_answer ->> 'key' is null then
    raise exception 'the door did not open: %', v_answer;
  end if;
  if p_user is not null then
    perform tests.as_user(p_user);
  end if;
  perform set_config('request.headers', json_build_object('x-checkin-key', v_answer ->> 'key')::text, true);
end
$$;

create function tests.as_kiosk_of(p_event_key text, p_user uuid default null)
returns void
language plpgsql as $$
begin
  perform tests.as_kiosk(tests.fx(p_event_key || '_checkin_id'), tests.fx(p_event_key || '_checkin_pin'), p_user);
end
$$;

create function tests.add_event(p_prefix text, p_key text, p_status text) returns uuid
language plpgsql as $$
declare
  v_id uuid;
  v_checkin_id text := private.random_code(6);
  v_checkin_pin text := private.random_code(4);
begin
  insert into public.events (organization_id, name, event_date, status, is_active,
    event_code, board_id, board_pin, checkin_id, checkin_pin, member_count, finished_at)
  values (tests.id(p_prefix || '_org'), p_prefix || ' ' || p_key, '2026-03-22 19:00', p_status,
    p_status = 'running', private.random_code(6), private.random_code(6), private.random_code(4),
    v_checkin_id, v_checkin_pin, 10, case when p_status = 'finished' then now() end)
  returning id into v_id;
  perform tests.put(p_prefix || '_' || p_key, v_id::text);
  perform tests.put(p_prefix || '_' || p_key || '_checkin_id', v_checkin_id);
  perform tests.put(p_prefix || '_' || p_key || '_checkin_pin', v_checkin_pin);
  return v_id;
end
$$;

create function tests.add_member(p_key text, p_org uuid, p_first text, p_last text, p_number text,
  p_category uuid, p_active boolean, p_confirmed boolean) returns uuid
language plpgsql as $$
declare v_id uuid;
begin
  insert into public.members (organization_id, first_name, last_name, member_number, category_id,
    is_active, is_confirmed)
  values (p_org, p_first, p_last, p_number, p_category, p_active, p_confirmed)
  returning id into v_id;
  perform tests.put(p_key, v_id::text);
  return v_id;
end
$$;

-- One organization with its office user, two categories, members of every kind,
-- a running, a planned and a finished event, and check-ins at two of them.
-- Keys: <p>_user, <p>_org, <p>_cat_full, <p>_cat_none, <p>_m1, <p>_m2, <p>_inactive,
-- <p>_provisional (numbers <P>-1, <P>-2, <P>-9, <P>-P), <p>_running, <p>_planned,
-- <p>_finished (each with _checkin_id and _checkin_pin).
create function tests.make_org(p text) returns void
language plpgsql as $$
declare
  v_user uuid;
  v_org uuid;
  v_cat uuid;
  v_prefix text := upper(p);
begin
  insert into auth.users (email) values (p || '@test.example') returning id into v_user;
  perform tests.put(p || '_user', v_user::text);
  insert into public.organizations (name, slug, industry, created_by)
  values ('Verein ' || v_prefix, 'verein-' || p, 'Sportverein', v_user) returning id into v_org;
  perform tests.put(p || '_org', v_org::text);
  insert into public.organization_members (organization_id, user_id, role) values (v_org, v_user, 'org_admin');

  insert into public.member_categories (organization_id, name, voting_right_type)
  values (v_org, 'Mitglieder ' || v_prefix, 'full') returning id into v_cat;
  perform tests.put(p || '_cat_full', v_cat::text);
  insert into public.member_categories (organization_id, name, voting_right_type)
  values (v_org, 'Gäste ' || v_prefix, 'none') returning id into v_cat;
  perform tests.put(p || '_cat_none', v_cat::text);

  perform tests.add_member(p || '_m1', v_org, 'Erika', 'Eins' || v_prefix, v_prefix || '-1',
    tests.id(p || '_cat_full'), true, true);
  perform tests.add_member(p || '_m2', v_org, 'Zora', 'Zwei' || v_prefix, v_prefix || '-2',
    tests.id(p || '_cat_none'), true, true);
  perform tests.add_member(p || '_inactive', v_org, 'Ina', 'Inaktiv' || v_prefix, v_prefix || '-9',
    null, false, true);
  perform tests.add_member(p || '_provisional', v_org, 'Paul', 'Provisorisch' || v_prefix, v_prefix || '-P',
    null, true, false);

  perform tests.add_event(p, 'running', 'running');
  perform tests.add_event(p, 'planned', 'planned');
  perform tests.add_event(p, 'finished', 'finished');

  insert into public.checkins (event_id, member_id, is_present)
  values (tests.id(p || '_running'), tests.id(p || '_m2'), true),
         (tests.id(p || '_finished'), tests.id(p || '_m1'), false);
end
$$;

-- Run a statement as the current role and report what it saw or changed.
create function tests.count_rows(p_sql text) returns bigint
language plpgsql as $$
declare n bigint;
begin
  execute format('select count(*) from (%s) q', p_sql) into n;
  return n;
end
$$;

create function tests.affected(p_sql text) returns bigint
language plpgsql as $$
declare n bigint;
begin
  execute p_sql;
  get diagnostics n = row_count;
  return n;
end
$$;

revoke all on all functions in schema tests from public;
grant execute on function tests.fx(text), tests.id(text), tests.as_admin(), tests.as_anon(),
  tests.as_user(uuid), tests.as_kiosk(text, text, uuid), tests.as_kiosk_of(text, uuid),
  tests.count_rows(text), tests.affected(text)
  to anon, authenticated;
