-- A member list enters the register in one call: checked row by row first, then all
-- rows are written or none.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');
select tests.make_org('b');

create function pg_temp.import(p_rows jsonb, p_new jsonb default '[]') returns jsonb
language sql as $$ select public.import_members(tests.id('a_org'), p_rows, p_new)::jsonb $$;
create temporary table answers (name text, answer jsonb);
grant select, insert on answers to authenticated;

select tests.as_user(tests.id('a_user'));

-- 1. Faulty rows: every fault is named with its line and column, nothing is written.
insert into answers select 'faulty', pg_temp.import($$[
  [2, "Max", "Muster", "max@example.org", "700", "Mitglieder A", true],
  [3, "  ", "Leer", null, null, null, true],
  [4, "Eva", "Engel", "eva(at)example.org", "701", "Ehrenmitglieder", true],
  [5, "Udo", "Doppelt", null, "700", null, true],
  [6, "Nora", "Neu", null, "A-1", null, true],
  [7, "Lara", "Lang", null, "12345678901234567", null, false]
]$$);
select results_eq(
  $$select e ->> 'line', e ->> 'column', e ->> 'message'
    from answers, jsonb_array_elements(answer -> 'errors') e where name = 'faulty'$$,
  $$values ('3', 'first_name', 'Der Vorname fehlt.'),
           ('4', 'category', 'Die Kategorie „Ehrenmitglieder“ gibt es nicht.'),
           ('4', 'email', '„eva(at)example.org“ ist keine gültige E-Mail-Adresse.'),
           ('5', 'member_number', 'Die Mitgliedsnummer 700 steht schon in Zeile 2.'),
           ('6', 'member_number', 'Die Mitgliedsnummer A-1 hat schon Erika EinsA.'),
           ('7', 'member_number', 'Die Mitgliedsnummer ist länger als 16 Zeichen.')$$,
  'each faulty row is named with its line, column and a German message');
select is((select answer ->> 'added' from answers where name = 'faulty'), '0', 'nothing is added');
select is(tests.count_rows($$select 1 from members where last_name in ('Muster', 'Leer', 'Engel')$$), 0::bigint,
  'a faulty list writes nothing');

-- 2. The fixed list: numbers kept or drawn from the counter, categories by name (new
-- ones only with consent), the same member again skipped.
select tests.as_admin();
insert into private.member_number_counters (organization_id, last_number) values (tests.id('a_org'), 1002)
  on conflict (organization_id) do update set last_number = 1002;
select tests.as_user(tests.id('a_user'));
insert into answers select 'fixed', pg_temp.import($$[
  [2, "Max", "Muster", "max@example.org", "1003", "mitglieder a", true],
  [3, "Lea", "Leer", null, null, null, true],
  [4, "Eva", "Engel", "eva@example.org", null, " Ehrenmitglieder ", true],
  [5, "Erika", "EinsA", null, "A-1", null, true],
  [6, "Lara", "Lang", null, null, "ehrenmitglieder", false]
]$$, '["Ehrenmitglieder"]');
select is((select answer from answers where name = 'fixed'), '{"added": 4, "skipped": 1, "errors": []}'::jsonb,
  'four members are added and the known one is skipped');
select results_eq(
  $$select m.first_name, m.member_number, c.name, m.is_active, m.is_confirmed
    from members m left join member_categories c on c.id = m.category_id
    where m.last_name in ('Muster', 'Leer', 'Engel', 'Lang') order by m.member_number$$,
  $$values ('Max', '1003', 'Mitglieder A', true, true),
           ('Lea', '1004', null::text, true, true),
           ('Eva', '1005', 'Ehrenmitglieder', true, true),
           ('Lara', '1006', 'Ehrenmitglieder', false, true)$$,
  'numbers from the file stay, the counter skips them, categories match by name');
select is(tests.count_rows($$select 1 from member_categories where name = 'Ehrenmitglieder'$$), 1::bigint,
  'an agreed category is created once');
select tests.as_admin();
select is((select count(*) from private.member_number_reservations where organization_id = tests.id('a_org')),
  0::bigint, 'drawn numbers are not left reserved');

-- 3. All or nothing also when the database refuses a row late.
select tests.as_admin();
create function pg_temp.refuse_bad() returns trigger language plpgsql as $$
begin
  if new.last_name = 'Spät' then raise exception 'late refusal' using errcode = '23514'; end if;
  return new;
end
$$;
create trigger refuse_bad before insert on members for each row execute function pg_temp.refuse_bad();
select tests.as_user(tests.id('a_user'));
select throws_ok(
  $$select pg_temp.import('[[2, "Otto", "Früh", null, "900", null, true], [3, "Paula", "Spät", null, null, null, true]]')$$,
  '23514', 'late refusal', 'a refusal after the checks ends the import');
select is(tests.count_rows($$select 1 from members where last_name = 'Früh'$$), 0::bigint,
  'and the rows before it are not written either');
select tests.as_admin();
drop trigger refuse_bad on members;

-- 4. Only the office of the organization imports, and only lists of rows.
select tests.as_user(tests.id('b_user'));
select throws_ok($$select pg_temp.import('[[2, "Fremd", "Person", null, null, null, true]]')$$,
  '42501', null, 'another organization cannot import into this register');
select tests.as_anon();
select throws_ok(format($$select public.import_members(%L, '[]')$$, tests.id('a_org')),
  '42501', null, 'nobody without sign-in can import');
select tests.as_user(tests.id('a_user'));
select throws_ok($$select pg_temp.import('{"first_name": "Max"}')$$, '22023', null,
  'something other than a list of rows is refused');
select throws_ok($$select pg_temp.import('[{"first_name": "Max"}]')$$, '22023', null,
  'rows must be arrays');
select is(pg_temp.import('[]'), '{"added": 0, "skipped": 0, "errors": []}'::jsonb, 'an empty list adds nothing');

select * from finish();
rollback;
