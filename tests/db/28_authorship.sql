-- Who created and who last changed a member, a category or an event is set by the
-- database, whatever a request sends, and stays named after the colleague has left.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');
insert into auth.users (email, raw_user_meta_data) values ('buero@test.example', '{"full_name": "Bea Büro"}');
select tests.put('a_office', (select id::text from auth.users where email = 'buero@test.example'));
insert into organization_members (organization_id, user_id, role)
values (tests.id('a_org'), tests.id('a_office'), 'office');

-- each insert names the forged audit columns, then their forged values
create temporary table cases (tbl text primary key, insert_sql text, update_sql text);
insert into cases values
  ('members', $$insert into members (organization_id, first_name, last_name, %s)
      values (tests.id('a_org'), 'Fritz', 'Fälscher', %s) returning id$$,
    $$update members set first_name = 'Franz', %s where id = $1$$),
  ('member_categories', $$insert into member_categories (organization_id, name, %s)
      values (tests.id('a_org'), 'Gefälscht', %s) returning id$$,
    $$update member_categories set name = 'Echt', %s where id = $1$$),
  ('events', $$insert into events (organization_id, name, event_date, %s)
      values (tests.id('a_org'), 'Gefälscht', '2026-05-01 19:00', %s) returning id$$,
    -- the events' writable columns are granted one by one, so the audit columns are not among them
    $$update events set name = 'Echt' where id = $1$$);
create temporary table written (tbl text primary key, id uuid);
grant all on cases, written to authenticated;

create function pg_temp.forged_insert(p_tbl text) returns void
language plpgsql as $$
declare v uuid;
begin
  execute format((select insert_sql from cases where tbl = p_tbl),
    'created_by, created_by_name, created_at, updated_by, updated_by_name, updated_at',
    format('%L, %L, %L, %L, %L, %L', tests.id('a_office'), 'Jemand', '2000-01-01',
      tests.id('a_office'), 'Jemand', '2000-01-01'))
  into v;
  insert into written values (p_tbl, v);
end
$$;

create function pg_temp.forged_update(p_tbl text) returns void
language plpgsql as $$
begin
  execute format((select update_sql from cases where tbl = p_tbl),
    format('created_by = %L, created_by_name = %L, created_at = %L, updated_by = %L, updated_by_name = %L, updated_at = %L',
      tests.id('a_office'), 'Jemand', '2000-01-01', tests.id('a_user'), 'Jemand', '2000-01-01'))
  using (select id from written where tbl = p_tbl);
end
$$;

-- created by, created at now, changed by, changed at now
create function pg_temp.stamps(p_tbl text) returns text
language plpgsql as $$
declare r jsonb;
begin
  execute format('select to_jsonb(t) from public.%I t where id = $1', p_tbl)
    using (select id from written where tbl = p_tbl) into r;
  return concat_ws(' | ', r ->> 'created_by_name', ((r ->> 'created_by')::uuid = tests.id('a_user'))::text,
    ((r ->> 'created_at')::timestamptz = now())::text, r ->> 'updated_by_name',
    ((r ->> 'updated_at')::timestamptz = now())::text);
end
$$;

select tests.as_user(tests.id('a_user'));
select pg_temp.forged_insert(tbl) from cases;
select tests.as_admin();
select results_eq($$select tbl, pg_temp.stamps(tbl) from cases order by tbl$$,
  $$values ('events', 'a@test.example | true | true | a@test.example | true'),
           ('member_categories', 'a@test.example | true | true | a@test.example | true'),
           ('members', 'a@test.example | true | true | a@test.example | true')$$,
  'an insert is stamped with its author and the time, whatever it sent');

select tests.as_user(tests.id('a_office'));
select pg_temp.forged_update(tbl) from cases;
select throws_ok(format($$update events set updated_by_name = 'Jemand' where id = %L$$, (select id from written where tbl = 'events')),
  '42501', null, 'an event''s audit columns are not written by requests at all');
select tests.as_admin();
select results_eq($$select tbl, pg_temp.stamps(tbl) from cases order by tbl$$,
  $$values ('events', 'a@test.example | true | true | Bea Büro | true'),
           ('member_categories', 'a@test.example | true | true | Bea Büro | true'),
           ('members', 'a@test.example | true | true | Bea Büro | true')$$,
  'an update by a colleague names the colleague and keeps the creation, whatever it sent');

select tests.as_user(tests.id('a_user'));
select lives_ok($$select remove_colleague(tests.id('a_office'))$$, 'the colleague leaves the organization');
select tests.as_admin();
delete from auth.users where id = tests.id('a_office');
select results_eq($$select tbl, pg_temp.stamps(tbl) from cases order by tbl$$,
  $$values ('events', 'a@test.example | true | true | Bea Büro | true'),
           ('member_categories', 'a@test.example | true | true | Bea Büro | true'),
           ('members', 'a@test.example | true | true | Bea Büro | true')$$,
  'and her account is deleted: her changes stay hers by name');

-- The door's writes are the door's
select tests.as_kiosk_of('a_running');
select is(tests.affected(format($$update members set nfc_uid = '04A1B2C3D4E5F6' where id = %L$$, tests.id('a_m1'))),
  1::bigint, 'the door still writes a card''s UID');
select tests.as_admin();
select results_eq(format($$select updated_by, updated_by_name from members where id = %L$$, tests.id('a_m1')),
  $$values (null::uuid, 'Einlass'::text)$$, 'and the change is named after the door');

select * from finish();
rollback;
