-- Every check and every write of the member import goes by a item's line: a item without a
-- usable line number slipped past the duplicate and existing-number checks and was neither
-- added nor reported. Such a payload is refused as a whole before anything is judged.

-- The first fault of the payload's shape in German, or null when every item is
-- [line, five texts or nulls, a flag or null] with a distinct positive whole line number.
create or replace function private.import_payload_fault(p_rows jsonb)
returns text
language sql immutable
set search_path = ''
as $$
  with r as (
    select item, pos
    from jsonb_array_elements(p_rows) with ordinality as e(item, pos)
  ),
  faults as (
    select pos, format('Eintrag %s hat nicht genau 7 Felder.', pos) as fault
    from r where jsonb_array_length(item) <> 7
    union all
    select pos, format('Eintrag %s hat keine gültige Zeilennummer.', pos)
    from r where jsonb_array_length(item) = 7 and case
      when jsonb_typeof(item -> 0) <> 'number' then true
      else (item -> 0)::numeric <> trunc((item -> 0)::numeric)
        or (item -> 0)::numeric not between 1 and 2147483647 end
    union all
    select pos, format('Eintrag %s enthält ein Feld, das weder Text noch leer ist.', pos)
    from r where jsonb_array_length(item) = 7 and exists (
      select 1 from generate_series(1, 5) i where jsonb_typeof(item -> i) not in ('string', 'null'))
    union all
    select pos, format('Eintrag %s hat keine gültige Angabe zu „aktiv“.', pos)
    from r where jsonb_array_length(item) = 7 and jsonb_typeof(item -> 6) not in ('boolean', 'null')
    union all
    select min(pos), format('Die Zeilennummer %s kommt mehrfach vor.', item -> 0)
    from r where jsonb_array_length(item) = 7 and jsonb_typeof(item -> 0) = 'number'
    group by item -> 0 having count(*) > 1
  )
  select fault from faults order by pos, fault limit 1
$$;

-- p_new_categories (a list of names) names the unknown categories the office agreed to create. A item whose
-- number a member with the same name already has is skipped (a re-imported export).
create or replace function public.import_members(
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

revoke all on function private.import_payload_fault(jsonb) from public, anon, authenticated;
revoke all on function public.import_members(uuid, jsonb, jsonb) from public;
grant execute on function public.import_members(uuid, jsonb, jsonb) to authenticated, service_role;
