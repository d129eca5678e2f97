-- The member import in whole sets instead of row by row. Drawing each missing number through
-- generate_member_number updated the organization's counter row and wrote and cleared its
-- reservations once per row; within the import's one transaction the dead row versions and the
-- reservations piled up, so every further draw took longer and 10,000 rows took seconds. The
-- checks, their German messages and order, the skipped rows, the categories and the numbers
-- are the same as before: the numbers are the ones the counter would have given row by row,
-- in line order.

-- A row of the import as the checks and the writes see it; the payload is read into a list of
-- these once instead of once per statement.
create type private.import_row as (
  line integer, first_name text, last_name text, email text, member_number text,
  category text, is_active boolean);

-- The payload's shape in one pass: how many items it has, whether all of them are lists, and
-- whether each has the shape private.import_payload_fault asks for with no line number twice.
-- Only when it has not is that function asked which fault comes first, so its message and order
-- stay its own. Nothing here fails on a payload of any shape.
create or replace function private.import_shape(p_rows jsonb,
  out item_count integer, out all_lists boolean, out all_sound boolean)
language sql immutable
set search_path = ''
as $$
  select count(*)::integer,
    coalesce(bool_and(jsonb_typeof(r) = 'array'), true),
    coalesce(bool_and(case
      when jsonb_typeof(r) <> 'array' then false
      when jsonb_array_length(r) <> 7 then false
      when jsonb_typeof(r -> 0) <> 'number' then false
      else (r -> 0)::numeric = trunc((r -> 0)::numeric)
        and (r -> 0)::numeric between 1 and 2147483647
        and jsonb_typeof(r -> 1) in ('string', 'null') and jsonb_typeof(r -> 2) in ('string', 'null')
        and jsonb_typeof(r -> 3) in ('string', 'null') and jsonb_typeof(r -> 4) in ('string', 'null')
        and jsonb_typeof(r -> 5) in ('string', 'null')
        and jsonb_typeof(r -> 6) in ('boolean', 'null')
    end), true) and count(distinct r -> 0) = count(*)
  from jsonb_array_elements(p_rows) r
$$;

-- The rows of a payload of sound shape, read as private.import_rows reads them, but a whole
-- line number written with decimals (2.0), which the shape allows, is that line; reading it
-- used to fail with a database error.
create or replace function private.import_row_list(p_rows jsonb)
returns private.import_row[]
language sql immutable
set search_path = ''
as $$
  select coalesce(array_agg(row(
      case when jsonb_typeof(r -> 0) = 'number' then (r ->> 0)::numeric::integer end,
      btrim(coalesce(r ->> 1, '')), btrim(coalesce(r ->> 2, '')),
      nullif(btrim(coalesce(r ->> 3, '')), ''), nullif(btrim(coalesce(r ->> 4, '')), ''),
      nullif(btrim(coalesce(r ->> 5, '')), ''),
      case when jsonb_typeof(r -> 6) = 'boolean' then (r -> 6)::boolean else true end
    )::private.import_row), '{}')
  from jsonb_array_elements(p_rows) r
$$;

-- The next p_count numbers the counter hands out from p_start on: as generate_member_number
-- does, a number is skipped when a member of the organization carries it written as the counter
-- writes it. At most as many numbers are skipped as the organization has members.
create or replace function private.free_member_numbers(
  p_organization_id uuid, p_start bigint, p_count integer)
returns bigint[]
language sql stable
set search_path = ''
as $$
  with carried as (
    select m.member_number from public.members m
    where m.organization_id = p_organization_id and m.member_number is not null)
  select coalesce(array_agg(n order by n), '{}')
  from (
    select number::bigint as n from (
      select g.n::text as number
      from generate_series(p_start, p_start + p_count + (select count(*) from carried) - 1) g(n)
      except
      select member_number from carried) candidates
    order by 1
    limit p_count) free
$$;

-- p_new_categories (a list of names) names the unknown categories the office agreed to create. A row
-- whose number a member with the same name already has is skipped (a re-imported export).
-- The register's statistics lag behind a large import: right after one, the planner may take an
-- organization for nearly empty and join its members row by row with the rows of the next list,
-- thousands times thousands of comparisons (a list of 10,000 imported again took seconds).
-- Without nested loops the joins stay linear. The few queries that cannot do without one (the
-- payload's fault) would then look costly enough to be compiled first, which only takes time.
create or replace function public.import_members(
  p_organization_id uuid, p_rows jsonb, p_new_categories jsonb default '[]')
returns json
language plpgsql volatile security definer
set search_path = ''
set enable_nestloop = off
set jit = off
as $$
declare
  v_read record;
  v_rows private.import_row[];
  v_wanted text[];
  v_errors jsonb;
  v_skipped integer;
  v_numbered integer;
  v_drawn integer := 0;
  v_need integer;
  v_last bigint;
  v_numbers bigint[];
  v_fault text;
  v_author uuid;
  v_author_name text;
begin
  if p_organization_id is null or not private.is_organization_user(p_organization_id) then
    raise exception 'permission denied: keine Berechtigung für diese Organisation'
      using errcode = '42501';
  end if;
  if jsonb_typeof(p_rows) is distinct from 'array' then
    raise exception 'Die Importdaten sind keine Liste von Zeilen.' using errcode = '22023';
  end if;
  select * into v_read from private.import_shape(p_rows);
  if not v_read.all_lists then
    raise exception 'Die Importdaten sind keine Liste von Zeilen.' using errcode = '22023';
  end if;
  if v_read.item_count > 20000 then
    raise exception 'Höchstens 20.000 Zeilen je Import.' using errcode = '22023';
  end if;
  if not v_read.all_sound then
    v_fault := private.import_payload_fault(p_rows);
    if v_fault is not null then
      raise exception 'Die Importdaten sind fehlerhaft: %', v_fault using errcode = '22023';
    end if;
  end if;
  -- One import at a time per organization: numbers and duplicates are judged against a
  -- register nobody else is importing into.
  perform pg_advisory_xact_lock(7311301, hashtext(p_organization_id::text));
  v_wanted := array(select lower(btrim(n)) from private.import_names(p_new_categories) n
                    where btrim(n) <> '');
  v_rows := private.import_row_list(p_rows);

  with rows as (select * from unnest(v_rows)),
  known as (
    select lower(btrim(c.name)) as key from public.member_categories c
    where c.organization_id = p_organization_id),
  numbered as (
    select r.line, r.first_name, r.last_name, r.member_number
    from rows r where r.member_number is not null and octet_length(r.member_number) <= 16),
  first_lines as (
    select member_number, min(line) as first_line from numbered group by member_number),
  existing as (
    select r.line, r.member_number, m.first_name = r.first_name and m.last_name = r.last_name as same,
      m.first_name as their_first, m.last_name as their_last
    from numbered r
    join first_lines f on f.member_number = r.member_number and f.first_line = r.line
    join public.members m
      on m.organization_id = p_organization_id and m.member_number = r.member_number)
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
    select jsonb_build_object('line', r.line, 'column', 'member_number',
      'message', format('Die Mitgliedsnummer %s steht schon in Zeile %s.', r.member_number, f.first_line))
    from numbered r join first_lines f on f.member_number = r.member_number
    where r.line <> f.first_line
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

  -- Every row is stamped here at once with the signed-in user, as members_stamp_authorship
  -- would stamp it, and named so that the trigger leaves it alone.
  v_author := auth.uid();
  v_author_name := private.user_label(v_author);
  perform set_config('tessaro.rows_author', concat_ws(' ', v_author, v_author_name), true);

  -- Numbers from the file first, so the counter then skips every one of them.
  insert into public.members (organization_id, first_name, last_name, email, member_number,
    category_id, is_active, is_confirmed, created_by, created_by_name, updated_by, updated_by_name)
  select p_organization_id, r.first_name, r.last_name, r.email, r.member_number, k.id,
    r.is_active, true, v_author, v_author_name, v_author, v_author_name
  from unnest(v_rows) r
  left join (
    -- a name that several categories carry goes to the oldest of them
    select distinct on (lower(btrim(c.name))) lower(btrim(c.name)) as key, c.id
    from public.member_categories c
    where c.organization_id = p_organization_id
    order by lower(btrim(c.name)), c.created_at) k on k.key = lower(r.category)
  where r.member_number is not null and not exists (
    select 1 from public.members m
    where m.organization_id = p_organization_id and m.member_number = r.member_number)
  order by r.line;
  get diagnostics v_numbered = row_count;

  v_need := (select count(*) from unnest(v_rows) r where r.member_number is null);
  if v_need > 0 then
    -- The counter row stays locked until the import commits, as for generate_member_number, so a
    -- number drawn meanwhile elsewhere waits and then follows the import's last one. A missing
    -- counter starts at 1001, as there.
    insert into private.member_number_counters as c (organization_id, last_number)
    values (p_organization_id, 1000)
    on conflict (organization_id) do update set last_number = c.last_number
    returning c.last_number into v_last;
    v_numbers := private.free_member_numbers(p_organization_id, v_last + 1, v_need);
    update private.member_number_counters set last_number = v_numbers[v_need]
    where organization_id = p_organization_id;
    delete from private.member_number_reservations r
    where r.organization_id = p_organization_id and r.reserved_at < now() - interval '1 day';

    insert into public.members (organization_id, first_name, last_name, email, member_number,
      category_id, is_active, is_confirmed, created_by, created_by_name, updated_by, updated_by_name)
    select p_organization_id, r.first_name, r.last_name, r.email, v_numbers[r.draw]::text, k.id,
      r.is_active, true, v_author, v_author_name, v_author, v_author_name
    from (
      select u.*, row_number() over (order by u.line) as draw
      from unnest(v_rows) u where u.member_number is null) r
    left join (
      select distinct on (lower(btrim(c.name))) lower(btrim(c.name)) as key, c.id
      from public.member_categories c
      where c.organization_id = p_organization_id
      order by lower(btrim(c.name)), c.created_at) k on k.key = lower(r.category)
    order by r.line;
    get diagnostics v_drawn = row_count;
  end if;
  perform set_config('tessaro.rows_author', '', true);
  -- the drawn numbers are taken right here, so they are nobody's reservation any more
  delete from private.member_number_reservations v
  using public.members m
  where v.organization_id = p_organization_id and m.organization_id = p_organization_id
    and m.member_number = v.member_number;

  return json_build_object('added', v_numbered + v_drawn, 'skipped', v_skipped,
    'errors', '[]'::json);
end
$$;

-- The member row triggers that act on some rows only say so in their WHEN clause, so that the
-- thousands of rows of an import do not start them one by one for nothing. Each function does
-- nothing outside its clause; the names, and so the order of the triggers, stay.
drop trigger members_door_insert on public.members;
create trigger members_door_insert
  before insert on public.members
  for each row when (current_user = 'anon')
  execute function private.check_door_member_insert();

drop trigger members_check_write on public.members;
create trigger members_check_write
  before insert or update on public.members
  for each row when (new.category_id is not null or current_user in ('anon', 'authenticated'))
  execute function private.check_member_write();

-- Stamping a row with its author, in private.stamp_authorship, took much of an import's time,
-- once per row: the signed-in user read from the request, their name looked up. An insert
-- whose rows already carry exactly the stamps the function would give them skips it: only a
-- write that does not run as a request's own role (anon, authenticated), that names the
-- author in the setting tessaro.rows_author ("<user id>" or "<user id> <name>", as the import
-- does for its own rows) and whose stamps are that author's and now. A request cannot skip it.
-- Updates keep the trigger as it was, after the other row triggers as before.
drop trigger members_stamp_authorship on public.members;
create trigger members_stamp_authorship
  before insert on public.members
  for each row when ((current_user not in ('anon', 'authenticated')
    and nullif(current_setting('tessaro.rows_author', true), '')
      = concat_ws(' ', new.created_by, new.created_by_name)
    and new.updated_by is not distinct from new.created_by
    and new.updated_by_name is not distinct from new.created_by_name
    and new.created_at is not null and new.updated_at = now()) is not true)
  execute function private.stamp_authorship();
create trigger members_stamp_authorship_on_update
  before update on public.members
  for each row execute function private.stamp_authorship();

revoke all on function private.import_shape(jsonb), private.import_row_list(jsonb),
  private.free_member_numbers(uuid, bigint, integer) from public, anon, authenticated;
revoke all on function public.import_members(uuid, jsonb, jsonb) from public;
grant execute on function public.import_members(uuid, jsonb, jsonb) to authenticated, service_role;
