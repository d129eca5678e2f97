-- The door kiosk: requests without a signed-in user that present the door key which
-- open_checkin handed out for a running event's check-in ID and PIN.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');
select tests.make_org('b');

create temporary table readable (tbl text, query text);
insert into readable values
  ('events', 'select id from events'),
  ('member_categories', 'select id from member_categories'),
  ('members', 'select id from members'),
  ('checkins', 'select id from checkins');
grant select on readable to anon, authenticated;

-- the door opens only a running event, with its exact ID and PIN

create temporary table refused_openings (description text, checkin_id text, checkin_pin text);
insert into refused_openings values
  ('a wrong PIN', tests.fx('a_running_checkin_id'), '0000'),
  ('the ID alone', tests.fx('a_running_checkin_id'), null),
  ('the PIN of another event', tests.fx('a_running_checkin_id'), tests.fx('b_running_checkin_pin')),
  ('the codes in lower case', lower(tests.fx('a_running_checkin_id')), lower(tests.fx('a_running_checkin_pin'))),
  ('the codes of a finished event', tests.fx('a_finished_checkin_id'), tests.fx('a_finished_checkin_pin'));
grant select on refused_openings to anon;

select tests.as_anon();
select is(open_checkin(checkin_id, checkin_pin)::jsonb, '{"error": "not_found"}'::jsonb,
  'the door does not open with ' || description)
from refused_openings order by description;
select ok(not open_checkin(tests.fx('a_planned_checkin_id'), tests.fx('a_planned_checkin_pin'))::jsonb ? 'key',
  'the door gets no key for a planned event while another event of its organization runs');

-- without a door key, or with headers that open nothing

create temporary table no_access (description text, headers json);
insert into no_access values
  ('without headers', null),
  ('with the running event''s ID and PIN as headers',
    json_build_object('x-checkin-id', tests.fx('a_running_checkin_id'), 'x-checkin-pin', tests.fx('a_running_checkin_pin'))),
  ('with a made-up door key', json_build_object('x-checkin-key', repeat('ab', 32))),
  ('with an empty door key', json_build_object('x-checkin-key', '')),
  ('with a door key of megabyte length', json_build_object('x-checkin-key', repeat('a', 1000000)));
grant select on no_access to anon, authenticated;

create function pg_temp.seen_without_access(p_headers json, p_query text) returns bigint
language plpgsql as $$
begin
  perform tests.as_anon();
  if p_headers is not null then
    perform set_config('request.headers', p_headers::text, true);
  end if;
  return tests.count_rows(p_query);
end
$$;

select is(pg_temp.seen_without_access(a.headers, r.query), 0::bigint,
  format('anonymous %s sees no row of %s', a.description, r.tbl))
from no_access a cross join readable r order by a.description, r.tbl;

select tests.as_anon();
select throws_ok('select id from organizations', '42501', null, 'anonymous callers never read organizations');
select throws_ok('select id from organization_members', '42501', null, 'anonymous callers never read links');
select is(toggle_checkin_by_member_number(tests.id('a_running'), 'A-1')::jsonb,
  '{"success": false, "error": "event_not_found"}'::jsonb, 'anonymous callers without codes cannot toggle');
select throws_ok(format('select generate_member_number(%L)', tests.id('a_org')), '42501', null,
  'anonymous callers without codes get no member number');
select throws_ok('select generate_event_code(6)', '42501', null, 'anonymous callers get no event code');

create function pg_temp.seen_with_raw_headers(p_raw text) returns bigint
language plpgsql as $$
begin
  perform tests.as_anon();
  perform set_config('request.headers', p_raw, true);
  return tests.count_rows('select id from events');
end
$$;
select is(pg_temp.seen_with_raw_headers('{not json'), 0::bigint, 'malformed headers open nothing');

-- with the key of A's running event: exactly the door's data of that event

create temporary table opened (answer jsonb);
grant select, insert on opened to anon;
select tests.as_anon();
insert into opened select open_checkin(tests.fx('a_running_checkin_id'), tests.fx('a_running_checkin_pin'));
select tests.as_admin();
select is(answer - 'key', jsonb_build_object('id', tests.id('a_running'), 'name', 'a running',
    'member_count', 10, 'quorum_percentage', 50, 'quorum_plus_one', false),
  'the door opens the running event with the entry screen''s fields')
from opened;
select ok(answer ->> 'key' ~ '^[0-9a-f]{64}$', 'the door gets a random key of 32 bytes') from opened;
select is((select count(*) from private.door_keys k
           where k.event_id = tests.id('a_running') and k.key_hash = extensions.digest(o.answer ->> 'key', 'sha256')),
  1::bigint, 'the server keeps the key as its SHA-256 hash only')
from opened o;

select tests.as_kiosk_of('a_running');
select results_eq('select id from events', format('values (%L::uuid)', tests.id('a_running')),
  'the kiosk sees its running event only');
select results_eq(format('select organization_id from events where id = %L', tests.id('a_running')),
  format('values (%L::uuid)', tests.id('a_org')), 'the session screen finds the event''s organization');
select is(tests.count_rows('select id from events limit 1'), 1::bigint, 'the connection probe gets an answer');
select set_eq('select id from members',
  format('values (%L::uuid), (%L::uuid), (%L::uuid)', tests.id('a_m1'), tests.id('a_m2'), tests.id('a_provisional')),
  'the kiosk sees the active members of the event''s organization');
select results_eq($$select m.last_name, c.name, c.voting_right_type from members m
                    left join member_categories c on c.id = m.category_id order by m.last_name$$,
  $$values ('EinsA', 'Mitglieder A', 'full'), ('ProvisorischA', null, null), ('ZweiA', 'Gäste A', 'none')$$,
  'members come with their category''s name and voting right');
select set_eq('select id from member_categories',
  format('values (%L::uuid), (%L::uuid)', tests.id('a_cat_full'), tests.id('a_cat_none')),
  'the kiosk sees the categories of the event''s organization');
select set_eq('select member_id from checkins', format('values (%L::uuid)', tests.id('a_m2')),
  'the kiosk sees the check-ins of its event and not those of other events');

create temporary table hidden_columns (col text);
insert into hidden_columns values ('event_code'), ('board_id'), ('board_pin'), ('checkin_id'), ('checkin_pin'), ('*');
grant select on hidden_columns to anon;
select throws_ok(format('select %s from events', col), '42501', null, 'the kiosk cannot read events.' || col)
from hidden_columns order by col;

-- writes of the kiosk

select is(toggle_checkin_by_member_number(tests.id('a_running'), 'A-1')->>'action', 'in', 'the kiosk checks a member in');
select is(tests.count_rows(format($$select id from checkins where member_id = %L and is_present$$, tests.id('a_m1'))),
  1::bigint, 'the kiosk''s next read sees the check-in');
select is(toggle_checkin_by_member_number(tests.id('a_planned'), 'A-1')::jsonb,
  '{"success": false, "error": "event_not_found"}'::jsonb, 'the kiosk cannot toggle at another event of the organization');
select is(toggle_checkin_by_member_number(tests.id('b_running'), 'B-1')::jsonb,
  '{"success": false, "error": "event_not_found"}'::jsonb, 'the kiosk cannot toggle at another organization''s event');

create temporary table provisional (id uuid, is_confirmed boolean);
grant all on provisional to anon, authenticated;
select lives_ok(format($$with m as (
    insert into members (organization_id, first_name, last_name, category_id, member_number, nfc_uid, is_active, is_confirmed)
    values (%L, 'Tina', 'Tür', %L, generate_member_number(%L), '04A1B2C3D4E5F6', true, false)
    returning id, member_number, first_name, last_name, category_id) insert into provisional select id from m$$,
    tests.id('a_org'), tests.id('a_cat_full'), tests.id('a_org')),
  'the kiosk creates a provisional member and gets the row back');
select tests.as_admin();
select results_eq('select m.is_confirmed, m.nfc_uid from members m join provisional p on p.id = m.id',
  $$values (false, '04A1B2C3D4E5F6')$$, 'the new member is provisional and carries its card');
select tests.as_kiosk_of('a_running');
select is(tests.affected(format($$update members set nfc_uid = '04FFFFFFFFFFFF' where id = %L$$, tests.id('a_m1'))),
  1::bigint, 'the kiosk records the UID of a replacement card');

-- %1$L: A, %2$L: A's member 1, %3$L: B, %4$L: B's category, %5$L: A's running event.
-- New members carry a reserved number, so that the rule named, not the number, refuses.
create temporary table kiosk_refusals (description text, stmt text, errcode text);
insert into kiosk_refusals values
  ('create a confirmed member', $$insert into members (organization_id, first_name, last_name, member_number, is_confirmed) values (%1$L, 'Eve', 'E', generate_member_number(%1$L), true)$$, '42501'),
  ('create an inactive member', $$insert into members (organization_id, first_name, last_name, member_number, is_active, is_confirmed) values (%1$L, 'Eve', 'E', generate_member_number(%1$L), false, false)$$, '42501'),
  ('create a member of another organization', $$insert into members (organization_id, first_name, last_name, is_confirmed) values (%3$L, 'Eve', 'E', false)$$, '42501'),
  ('create a member in another organization''s category', $$insert into members (organization_id, first_name, last_name, member_number, is_confirmed, category_id) values (%1$L, 'Eve', 'E', generate_member_number(%1$L), false, %4$L)$$, '23503'),
  ('rename a member', $$update members set last_name = 'X' where id = %2$L$$, '42501'),
  ('confirm a member', $$update members set is_confirmed = true where id = %2$L$$, '42501'),
  ('delete a member', $$delete from members where id = %2$L$$, '42501'),
  ('delete a check-in', $$delete from checkins where event_id = %5$L$$, '42501'),
  ('delete a category', $$delete from member_categories where organization_id = %1$L$$, '42501'),
  ('delete the event', $$delete from events where id = %5$L$$, '42501'),
  ('finish the event', $$update events set status = 'finished' where id = %5$L$$, '42501'),
  ('write a check-in row', $$insert into checkins (event_id, member_id) values (%5$L, %2$L)$$, '42501'),
  ('change a check-in row', $$update checkins set is_present = false where event_id = %5$L$$, '42501'),
  ('create a category', $$insert into member_categories (organization_id, name) values (%1$L, 'X')$$, '42501'),
  ('get a member number for another organization', $$select generate_member_number(%3$L)$$, '42501');
grant select on kiosk_refusals to anon, authenticated;

select throws_ok(format(stmt, tests.id('a_org'), tests.id('a_m1'), tests.id('b_org'), tests.id('b_cat_full'),
    tests.id('a_running')), errcode, null, 'the kiosk cannot ' || description)
from kiosk_refusals order by description;
select is(tests.affected(format($$update members set nfc_uid = 'X' where id = %L$$, tests.id('a_inactive'))),
  0::bigint, 'the kiosk does not reach inactive members');

-- the same door key, sent by a window where a user of organization B is signed in: the
-- user reaches B's data as always and nothing of the door

select tests.as_kiosk_of('a_running', tests.id('b_user'));
select is(tests.count_rows(format('select id from %s where organization_id = %L', t, tests.id('a_org'))), 0::bigint,
  format('a user of another organization sees no %s of the door''s organization', t))
from unnest(array['events', 'members', 'member_categories']) t order by t;
select is(tests.count_rows(format('select id from checkins where event_id = %L', tests.id('a_running'))), 0::bigint,
  'a user of another organization sees no check-in of the door''s event');
select is(tests.count_rows(format('select event_code, board_id, board_pin from events where id = %L', tests.id('b_running'))),
  1::bigint, 'a user of another organization still reads the own organization''s events');
select is(toggle_checkin_by_member_number(tests.id('a_running'), 'A-2')::jsonb,
  '{"success": false, "error": "event_not_found"}'::jsonb, 'a user of another organization does not toggle at the door');
select throws_ok(format('select generate_member_number(%L)', tests.id('a_org')), '42501', null,
  'a user of another organization gets no member number of the door''s organization');
select is(tests.affected(format($$update members set nfc_uid = '04EEEEEEEEEEEE' where id = %L$$, tests.id('a_m1'))),
  0::bigint, 'a user of another organization records no card UID at the door');
select throws_ok(format($$insert into members (organization_id, first_name, last_name, is_confirmed) values (%L, 'Eve', 'E', false)$$, tests.id('a_org')),
  '42501', null, 'a user of another organization creates no member at the door');
select is(tests.affected(format($$delete from members where organization_id = %L$$, tests.id('a_org'))), 0::bigint,
  'a user of another organization deletes nothing at the door');
select is(tests.count_rows(format('select id from organizations where id = %L', tests.id('a_org'))), 0::bigint,
  'the door does not reveal the organization itself');

-- a key opens its event while it runs

select tests.as_kiosk_of('a_running');
select tests.as_admin();
update events set status = 'finished', is_active = false, finished_at = now() where id = tests.id('a_running');
select tests.as_anon();
select set_config('request.headers', json_build_object('x-checkin-key', (select answer ->> 'key' from opened))::text, true);
select is(tests.count_rows('select id from ' || r.tbl), 0::bigint, 'the key of a finished event opens no row of ' || r.tbl)
from readable r order by r.tbl;

select * from finish();
rollback;
