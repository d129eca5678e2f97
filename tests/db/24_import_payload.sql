-- A member import whose rows cannot all be told apart by their line is refused as a whole:
-- no row may slip past the checks unreported, and nothing is written.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');

create function pg_temp.import(p_rows jsonb) returns jsonb
language sql as $$ select public.import_members(tests.id('a_org'), p_rows)::jsonb $$;
-- a sound row first, so a refusal is seen to take the whole list with it
create function pg_temp.with_sound_row(p_row text) returns jsonb
language sql as $$ select format('[[2, "Max", "Muster", null, "700", null, true], %s]', p_row)::jsonb $$;

create temporary table cases (payload text, message text, what text);
insert into cases values
  ('[null, "Nora", "Null", null, "700", null, true]', 'Eintrag 2 hat keine gültige Zeilennummer.',
   'a row without a line number, whose number the first row already has'),
  ('["3", "Tina", "Text", null, null, null, true]', 'Eintrag 2 hat keine gültige Zeilennummer.',
   'a line number given as text'),
  ('[3.5, "Hans", "Halb", null, null, null, true]', 'Eintrag 2 hat keine gültige Zeilennummer.',
   'a line number that is not whole'),
  ('[0, "Olga", "Null", null, null, null, true]', 'Eintrag 2 hat keine gültige Zeilennummer.',
   'a line number below one'),
  ('[2, "Doris", "Doppelt", null, null, null, true]', 'Die Zeilennummer 2 kommt mehrfach vor.',
   'a line number used twice'),
  ('[3, "Kurz"]', 'Eintrag 2 hat nicht genau 7 Felder.', 'a row with too few fields'),
  ('[3, "Zahl", 17, null, null, null, true]',
   'Eintrag 2 enthält ein Feld, das weder Text noch leer ist.', 'a name that is no text'),
  ('[3, "Aktiv", "Text", null, null, null, "ja"]', 'Eintrag 2 hat keine gültige Angabe zu „aktiv“.',
   'an active flag that is no flag');
grant select on cases to authenticated;

select tests.as_user(tests.id('a_user'));
select throws_ok(
  format('select pg_temp.import(pg_temp.with_sound_row(%L))', payload), '22023',
  'Die Importdaten sind fehlerhaft: ' || message, what || ' is refused with a German message')
from cases;
select is(tests.count_rows($$select 1 from members where last_name = 'Muster'$$), 0::bigint,
  'a refused payload writes none of its rows');

-- The sound list around the refused rows still enters the register.
select is(pg_temp.import(pg_temp.with_sound_row('[3, "Nora", "Neu", null, null, null, null]')),
  '{"added": 2, "skipped": 0, "errors": []}'::jsonb, 'a well-formed list is imported');
select is(tests.count_rows($$select 1 from members where last_name in ('Muster', 'Neu') and is_active$$),
  2::bigint, 'both rows are written, a missing active flag counting as active');

select * from finish();
rollback;
