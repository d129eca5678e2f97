-- The member import writes its rows in whole sets. Whatever it answers, writes and draws must
-- be what the import gave when it went row by row, drawing each number through
-- generate_member_number; that import is kept here as the reference and both run side by side
-- on two organizations prepared alike (Q and Y).
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('q');
select tests.make_org('y');

create function pg_temp.import_row_by_row(
  p_organization_id uuid, p_rows jsonb, p_new_categories jsonb default '[]')
returns json
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_wanted text[];
  v_errors jsonb;
  v_skipped integer;
  v_numbered integer;
  v_drawn integer;
  v_fault text;
begin
  if p_organization_id is null or not private.is_organization_user(p_organization_id) then
    raise exception 'permission denied: keine Berechtigung für diese Organisation'
      using errcode = '42501';
  end if;
  if jsonb_typeof(p_rows) is distinct from 'array'
     or exists (select 1 from jsonb_array_elements(p_rows) r where jsonb_typeof(r) <> 'array') then
    raise exception 'Die Importdaten sind keine Liste von Zeilen.' using errcode = '22023';
  end if;
  if jsonb_array_length(p_rows) > 20000 then
    raise exception 'Höchstens 20.000 Zeilen je Import.' using errcode = '22023';
  end if;
  v_fault := private.import_payload_fault(p_rows);
  if v_fault is not null then
    raise exception 'Die Importdaten sind fehlerhaft: %', v_fault using errcode = '22023';
  end if;
  -- One import at a time per organization: numbers and duplicates are judged against a
  -- register nobody else is importing into.
  perform pg_advisory_xact_lock(7311301, hashtext(p_organization_id::text));
  v_wanted := array(select lower(btrim(n)) from private.import_names(p_new_categories) n
                    where btrim(n) <> '');

  with rows as (select * from private.import_rows(p_rows)),
  known as (
    select lower(btrim(c.name)) as key from public.member_categories c
    where c.organization_id = p_organization_id),
  numbered as (
    select r.*, first_value(r.line) over (partition by r.member_number order by r.line) as first_line
    from rows r where r.member_number is not null and octet_length(r.member_number) <= 16),
  existing as (
    select r.line, r.member_number, m.first_name = r.first_name and m.last_name = r.last_name as same,
      m.first_name as their_first, m.last_name as their_last
    from numbered r join public.members m
      on m.organization_id = p_organization_id and m.member_number = r.member_number
    where r.line = r.first_line)
  select coalesce(jsonb_agg(e order by (e ->> 'line')::integer, e ->> 'column'), '[]'::jsonb),
    (select count(*) from existing where same)
  into v_errors, v_skipped
  from (
    select jsonb_build_object('line', line, 'column', 'first_name', 'message', 'Der Vorname fehlt.') e
    from rows where first_name = ''
    union all
    select jsonb_build_object('line', line, 'column', 'last_name', 'message', 'Der Nachname fehlt.')
    from rows where last_name = ''
    union all
    select jsonb_build_object('line', line, 'column', 'email',
      'message', format('„%s“ ist keine gültige E-Mail-Adresse.', left(email, 80)))
    from rows where email !~ '^[^@[:space:]]+@[^@[:space:]]+\.[^@[:space:]]+$'
    union all
    select jsonb_build_object('line', line, 'column', 'category',
      'message', format('Die Kategorie „%s“ gibt es nicht.', left(category, 80)), 'category', category)
    from rows where category is not null and lower(category) not in (select key from known)
      and not lower(category) = any (v_wanted)
    union all
    select jsonb_build_object('line', line, 'column', 'member_number',
      'message', 'Die Mitgliedsnummer ist länger als 16 Zeichen.')
    from rows where octet_length(member_number) > 16
    union all
    select jsonb_build_object('line', line, 'column', 'member_number',
      'message', format('Die Mitgliedsnummer %s steht schon in Zeile %s.', member_number, first_line))
    from numbered where line <> first_line
    union all
    select jsonb_build_object('line', line, 'column', 'member_number',
      'message', format('Die Mitgliedsnummer %s hat schon %s %s.', member_number, their_first, their_last))
    from existing where not same
  ) x;

  if jsonb_array_length(v_errors) > 0 then
    return json_build_object('added', 0, 'skipped', 0, 'errors', v_errors);
  end if;

  insert into public.member_categories (organization_id, name)
  select p_organization_id, min(btrim(n)) from private.import_names(p_new_categories) n
  where btrim(n) <> '' and not exists (
    select 1 from public.member_categories c
    where c.organization_id = p_organization_id and lower(btrim(c.name)) = lower(btrim(n)))
  group by lower(btrim(n));

  -- Numbers from the file first, so the counter then skips every one of them.
  insert into public.members (organization_id, first_name, last_name, email, member_number,
    category_id, is_active, is_confirmed)
  select p_organization_id, r.first_name, r.last_name, r.email, r.member_number,
    (select c.id from public.member_categories c
     where c.organization_id = p_organization_id and lower(btrim(c.name)) = lower(r.category)
     order by c.created_at limit 1),
    r.is_active, true
  from private.import_rows(p_rows) r
  where r.member_number is not null and not exists (
    select 1 from public.members m
    where m.organization_id = p_organization_id and m.member_number = r.member_number)
  order by r.line;
  get diagnostics v_numbered = row_count;

  insert into public.members (organization_id, first_name, last_name, email, member_number,
    category_id, is_active, is_confirmed)
  select p_organization_id, r.first_name, r.last_name, r.email,
    public.generate_member_number(p_organization_id),
    (select c.id from public.member_categories c
     where c.organization_id = p_organization_id and lower(btrim(c.name)) = lower(r.category)
     order by c.created_at limit 1),
    r.is_active, true
  from (select * from private.import_rows(p_rows) where member_number is null order by line) r;
  get diagnostics v_drawn = row_count;
  -- the drawn numbers are taken right here, so they are nobody's reservation any more
  delete from private.member_number_reservations v
  using public.members m
  where v.organization_id = p_organization_id and m.organization_id = p_organization_id
    and m.member_number = v.member_number;

  return json_build_object('added', v_numbered + v_drawn, 'skipped', v_skipped,
    'errors', '[]'::json);
end
$$;

-- Both organizations get the same extra category and members; 01004 is no number the counter
-- would give, so it does not keep 1004 from being drawn.
select tests.as_admin();
insert into member_categories (organization_id, name)
select tests.id(p || '_org'), 'Jugend' from unnest(array['q', 'y']) p;
insert into members (organization_id, first_name, last_name, member_number)
select tests.id(p || '_org'), first_name, last_name, member_number
from unnest(array['q', 'y']) p,
  (values ('Anton', 'Alt', '1000'), ('Dora', 'Drei', '1003'), ('Nina', 'Null', '01004'),
          ('Sven', 'Sieben', '1007')) m(first_name, last_name, member_number);

-- Everything an import can change in an organization, with the organization's letter taken out.
create function pg_temp.register(p text) returns jsonb
language sql as $$
  select replace(jsonb_build_object(
    'members', (select jsonb_agg(line order by line) from (
      select format('%s %s <%s> %s [%s] %s %s', m.first_name, m.last_name, m.email,
        m.member_number, c.name, m.is_active, m.is_confirmed) as line
      from members m left join member_categories c on c.id = m.category_id
      where m.organization_id = tests.id(p || '_org')) x),
    'categories', (select jsonb_agg(c.name order by c.name) from member_categories c
      where c.organization_id = tests.id(p || '_org')),
    'counter', (select n.last_number from private.member_number_counters n
      where n.organization_id = tests.id(p || '_org')),
    'reservations', (select jsonb_agg(v.member_number
        || case when v.reserved_at < now() - interval '1 day' then ' alt' else '' end
        order by v.member_number)
      from private.member_number_reservations v where v.organization_id = tests.id(p || '_org'))
  )::text, upper(p), '{P}')::jsonb
$$;

-- The answer of a call, or its refusal as SQLSTATE and message.
create function pg_temp.outcome(p_call text) returns text
language plpgsql as $$
declare v_answer json;
begin
  execute p_call into v_answer;
  return v_answer::jsonb::text;
exception when others then
  return sqlstate || ' ' || sqlerrm;
end
$$;

-- The reference imports the list into Q, the import into Y, each as the organization's office;
-- {P} in the list stands for the organization's letter.
create temporary table answers (name text, reference text, answer text);
grant select, insert on answers to authenticated;
create function pg_temp.import_both(p_name text, p_rows text, p_new jsonb default '[]')
returns void
language plpgsql as $$
declare v_reference text;
begin
  perform tests.as_user(tests.id('q_user'));
  v_reference := replace(pg_temp.outcome(format('select pg_temp.import_row_by_row(%L, %L, %L)',
    tests.id('q_org'), replace(p_rows, '{P}', 'Q'), p_new)), 'Q', '{P}');
  perform tests.as_user(tests.id('y_user'));
  insert into answers values (p_name, v_reference, replace(pg_temp.outcome(format(
    'select public.import_members(%L, %L, %L)', tests.id('y_org'), replace(p_rows, '{P}', 'Y'), p_new)),
    'Y', '{P}'));
  perform tests.as_admin();
end
$$;

create function pg_temp.same_as_reference(p_name text) returns setof text
language sql as $$
  select is(answer, reference, p_name || ': the same answer') from answers where name = p_name
  union all
  select is(pg_temp.register('y'), pg_temp.register('q'), p_name || ': the same register afterwards')
$$;

-- 1. No counter yet: numbers are drawn from 1001 on in line order, past the file's own and
-- the register's; categories by name, an agreed one created once even when named twice, and
-- an agreed one no row uses created too; the known member skipped.
select is((select count(*) from private.member_number_counters
  where organization_id in (tests.id('q_org'), tests.id('y_org'))), 0::bigint, 'no counter yet');
select pg_temp.import_both('first list', $$[
  [2, "Max", "Muster", "max@example.org", "1002", "jugend", true],
  [3, "Lea", "Leer", null, null, null, true],
  [4, "Eva", "Engel", null, null, "Ehrenamt", false],
  [5, "Erika", "Eins{P}", null, "{P}-1", null, true],
  [6, "Udo", "Ufer", null, "1006", "Mitglieder {P}", true],
  [7, "Ria", "Rot", null, null, "EHRENAMT", true],
  [8, "Tom", "Tal", "tom@example.org", null, "gäste {P}", true]
]$$, '["Ehrenamt", " Ehrenamt ", "Vorstand"]');
select pg_temp.same_as_reference('first list');
select is((select answer from answers where name = 'first list'),
  '{"added": 6, "errors": [], "skipped": 1}', 'six members added, the known one skipped');
select results_eq(
  $$select m.member_number, m.first_name, c.name from members m
    left join member_categories c on c.id = m.category_id
    where m.organization_id = tests.id('y_org') and m.last_name in ('Muster', 'Leer', 'Engel', 'Ufer', 'Rot', 'Tal')
    order by m.member_number$$,
  $$values ('1001', 'Lea', null), ('1002', 'Max', 'Jugend'), ('1004', 'Eva', 'Ehrenamt'),
           ('1005', 'Ria', 'Ehrenamt'), ('1006', 'Udo', 'Mitglieder Y'), ('1008', 'Tom', 'Gäste Y')$$,
  'drawn from 1001 on past the register''s 1003 and 1007 and the file''s 1002 and 1006; 01004 is not 1004');
select is((select last_number from private.member_number_counters where organization_id = tests.id('y_org')),
  1008::bigint, 'the counter stands at the last drawn number');

-- The rows are stamped with the importing colleague, as each row's own stamp would have it,
-- and that naming ends with the import.
select is_empty(
  $$select m.last_name from members m
    where m.organization_id = tests.id('y_org') and m.last_name in ('Muster', 'Leer', 'Engel', 'Ufer', 'Rot', 'Tal')
      and (m.created_by, m.created_by_name, m.updated_by, m.updated_by_name, m.created_at, m.updated_at)
        is distinct from (tests.id('y_user'), 'y@test.example', tests.id('y_user'), 'y@test.example', now(), now())
    union all
    select c.name from member_categories c
    where c.organization_id = tests.id('y_org') and c.name in ('Ehrenamt', 'Vorstand')
      and (c.created_by, c.created_by_name) is distinct from (tests.id('y_user'), 'y@test.example')$$,
  'imported members and created categories name the importing colleague as author');
select is(current_setting('tessaro.rows_author', true), '', 'the import''s author naming ends with it');

-- 2. With reservations: two numbers handed out for the door (1009, 1010), one of which the
-- file now gives a member, and one handed out two days ago that nobody took.
create function pg_temp.two_numbers(p text) returns text[]
language plpgsql as $$
declare v_numbers text[];
begin
  perform tests.as_user(tests.id(p || '_user'));
  v_numbers := array[public.generate_member_number(tests.id(p || '_org'))];
  v_numbers := v_numbers || public.generate_member_number(tests.id(p || '_org'));
  perform tests.as_admin();
  return v_numbers;
end
$$;
select is(pg_temp.two_numbers(p), array['1009', '1010'], 'numbers 1009 and 1010 handed out in ' || upper(p))
from unnest(array['q', 'y']) p;
select tests.as_admin();
insert into private.member_number_reservations (organization_id, member_number, reserved_at)
select tests.id(p || '_org'), '900', now() - interval '2 days' from unnest(array['q', 'y']) p;
select pg_temp.import_both('reserved numbers', $$[
  [2, "Zoe", "Zahl", null, "1009", null, true],
  [3, "Kai", "Kurz", null, null, null, true],
  [4, "Ute", "Ulm", null, "1012", null, true],
  [5, "Ben", "Berg", null, null, null, true]
]$$);
select pg_temp.same_as_reference('reserved numbers');
select results_eq(
  $$select m.member_number, m.first_name from members m
    where m.organization_id = tests.id('y_org') and m.last_name in ('Zahl', 'Kurz', 'Ulm', 'Berg')
    order by m.member_number$$,
  $$values ('1009', 'Zoe'), ('1011', 'Kai'), ('1012', 'Ute'), ('1013', 'Ben')$$,
  'the counter goes on after the door''s numbers and past the file''s 1012');
select is((select array_agg(member_number order by member_number) from private.member_number_reservations
  where organization_id = tests.id('y_org')), array['1010'],
  'the number the file took and the stale one are no reservations any more; 1010 still is');

-- 3. A list that brings every number: the counter is not touched, nor a stale reservation.
select tests.as_admin();
insert into private.member_number_reservations (organization_id, member_number, reserved_at)
select tests.id(p || '_org'), '901', now() - interval '2 days' from unnest(array['q', 'y']) p;
select pg_temp.import_both('numbers only', $$[
  [2, "Ida", "Iser", null, "2001", null, true],
  [3, "Max", "Muster", "max@example.org", "1002", "Jugend", true]
]$$);
select pg_temp.same_as_reference('numbers only');
select is((select last_number from private.member_number_counters where organization_id = tests.id('y_org')),
  1013::bigint, 'no number drawn, the counter stays');

-- 4. Refused lists: the same faults in the same order, nothing written.
create temporary table refused (name text, payload text, new_categories jsonb);
insert into refused values
  ('every kind of fault', $$[
    [2, "Max", "Muster", "max@example.org", "700", "Mitglieder {P}", true],
    [3, "  ", " ", null, null, null, true],
    [4, "Eva", "Engel", "eva(at)example.org", "701", "Ehrenmitglieder", true],
    [5, "Udo", "Doppelt", null, "700", null, true],
    [6, "Nora", "Neu", null, "{P}-1", null, true],
    [7, "Lara", "Lang", null, "12345678901234567", "ehrenmitglieder", false],
    [8, "Otto", "Ohne", "kein-at", "701", "Unbekannt", true],
    [9, "Zora", "Zwei{P}", null, "{P}-2", null, true],
    [10, "Max", "Muster", null, "1002", null, true]
  ]$$, '["Unbekannt"]'),
  ('lines out of order', $$[
    [30, "", "Spät", null, "800", null, true],
    [4, "Früh", "", null, "800", null, true],
    [17, "Mitte", "Mitte", null, "800", "Fehlt", true]
  ]$$, '[]');
select pg_temp.import_both(name, payload, new_categories) from refused;
select pg_temp.same_as_reference(name) from refused;
select ok((select bool_and(answer::jsonb ->> 'added' = '0' and jsonb_array_length(answer::jsonb -> 'errors') > 0)
  from answers where name in (select name from refused)), 'the refused lists add nothing');

-- 5. Payloads refused as a whole: the same first fault, in the same words.
create temporary table faulty (payload text);
insert into faulty values
  ('{"rows": []}'), ('[[2, "A", "B", null, null, null, true], 3]'), ('[null]'),
  ('[[2, "A", "B", null, null, null, true], [2, "C", 5, null, null, null, "ja"]]'),
  ('[[3.5, "A", "B", null, null, null, true], [3.5, "A", "B", null, null, null, true]]'),
  ('[[2, "A"], [2, "B", "C", null, null, null, true]]'),
  ('[[2, "A", "B", null, null, null, true], [2.0, "C", "D", null, null, null, true]]'),
  ('[[1, "A", {"x": 1}, null, [], null, 1]]'),
  ('[[2147483648, "A", "B", null, null, null, true], [-1, "A", "B", null, null, null, true]]'),
  ('[[4, "A", "B", null, null, null, true], [3, "A", "B", null, null, null, true, "zu viel"]]');
insert into faulty
select jsonb_agg(jsonb_build_array(i, 'A', 'B', null, null, null, true))::text
from generate_series(1, 20001) i;
insert into faulty
select (jsonb_agg(jsonb_build_array(i, 'A', 'B', null, null, null, true)) || '[7]')::text
from generate_series(1, 20001) i;
select pg_temp.import_both('faulty ' || row_number() over (), payload) from faulty;
select is(answer, reference, 'the same refusal: ' || left(reference, 90))
from answers where name like 'faulty %' order by name;

-- 6. A whole line number written with decimals passes the payload check, so the row is
-- imported as that line (the row-by-row import failed with a database error here).
select tests.as_user(tests.id('y_user'));
select is(public.import_members(tests.id('y_org'), '[[2.0, "Fritz", "Fünf", null, null, null, true]]')::jsonb,
  '{"added": 1, "skipped": 0, "errors": []}', 'a line number 2.0 is line 2');
select is(public.import_members(tests.id('y_org'), '[[3.0, "", "Fünf", null, null, null, true]]')::jsonb
    -> 'errors' -> 0 ->> 'line', '3', 'and a fault in it is reported for that line');

-- 7. Only the import's own rows skip the stamping. Each case writes a member as Y's colleague
-- (as a request, or as a server function: the administrator signed in as them), naming
-- another author in the setting or not, stamping the row with that author or not; each row
-- is stamped by the trigger with its own user and time as before.
select tests.as_admin();
create temporary table stamp_cases (what text, request boolean, named boolean, stamped boolean,
  updated_at timestamptz);
insert into stamp_cases values
  ('a request naming and stamping another author', true, true, true, now()),
  ('a server function''s row after the import, without stamps', false, false, false, null),
  ('a server function''s row stamped like the setting but changed long ago', false, true, true,
   '2000-01-01');
grant select on stamp_cases to authenticated;
create function pg_temp.stamped(p_what text) returns text
language plpgsql as $$
declare
  c stamp_cases;
  v_stamp text;
begin
  select * into c from stamp_cases where what = p_what;
  if c.request then
    perform tests.as_user(tests.id('y_user'));
  else
    perform set_config('request.jwt.claims', json_build_object('sub', tests.id('y_user'))::text, true);
  end if;
  if c.named then
    perform set_config('tessaro.rows_author', tests.fx('q_user') || ' Jemand', true);
  end if;
  if c.stamped then
    insert into members (organization_id, first_name, last_name, created_by, created_by_name,
      updated_by, updated_by_name, updated_at)
    values (tests.id('y_org'), 'Falk', 'Fälscher', tests.id('q_user'), 'Jemand', tests.id('q_user'),
      'Jemand', c.updated_at)
    returning concat_ws(' ', created_by = tests.id('y_user'), created_by_name,
      updated_by = tests.id('y_user'), updated_by_name, updated_at = now()) into v_stamp;
  else
    insert into members (organization_id, first_name, last_name)
    values (tests.id('y_org'), 'Falk', 'Fälscher')
    returning concat_ws(' ', created_by = tests.id('y_user'), created_by_name,
      updated_by = tests.id('y_user'), updated_by_name, updated_at = now()) into v_stamp;
  end if;
  perform set_config('tessaro.rows_author', '', true);
  perform tests.as_admin();
  return v_stamp;
end
$$;
select is(pg_temp.stamped(what), 't y@test.example t y@test.example t', what || ' is stamped as before')
from stamp_cases;

-- 8. The member write check now starts only for rows with a category or from a request; a
-- server function's (here the administrator's) row with another organization's category is
-- still refused as before.
select tests.as_admin();
select throws_ok(format($$insert into members (organization_id, first_name, last_name, category_id)
    values (%L, 'Kim', 'Kreuz', %L)$$, tests.id('y_org'), tests.id('q_cat_full')),
  '23503', 'Die Kategorie gehört nicht zur Organisation des Mitglieds.',
  'a category of another organization is refused for a server function''s row too');

select * from finish();
rollback;
