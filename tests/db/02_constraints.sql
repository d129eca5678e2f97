-- Value sets and uniqueness the database enforces, whoever writes.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');
select tests.make_org('b');

-- %1$L: a planned event of A, %2$L: member 1 of A, %3$L: a category of A, %4$L: A
create temporary table cases (description text, stmt text, errcode text);
insert into cases values
  ('status outside the three states', $$update events set status = 'started' where id = %1$L$$, '23514'),
  ('quorum 0 %', $$update events set quorum_percentage = 0 where id = %1$L$$, '23514'),
  ('quorum 101 %', $$update events set quorum_percentage = 101 where id = %1$L$$, '23514'),
  ('negative member count', $$update events set member_count = -1 where id = %1$L$$, '23514'),
  ('event code of 5 characters', $$update events set event_code = 'ABCDE' where id = %1$L$$, '23514'),
  ('board id of 7 characters', $$update events set board_id = 'ABCDEF1' where id = %1$L$$, '23514'),
  ('board pin of 6 characters', $$update events set board_pin = 'ABCDEF' where id = %1$L$$, '23514'),
  ('check-in id with lower case', $$update events set checkin_id = 'abc123' where id = %1$L$$, '23514'),
  ('check-in pin of 3 characters', $$update events set checkin_pin = '123' where id = %1$L$$, '23514'),
  ('event without date', $$update events set event_date = null where id = %1$L$$, '23502'),
  ('second running event of one organization', $$update events set status = 'running' where id = %1$L$$, '23505'),
  ('voting right outside full/partial/none', $$update member_categories set voting_right_type = 'half' where id = %3$L$$, '23514'),
  ('voting weight below 1', $$update member_categories set voting_weight = 0.5 where id = %3$L$$, '23514'),
  ('voting weight not in steps of 0.5', $$update member_categories set voting_weight = 1.25 where id = %3$L$$, '23514'),
  ('category colour without #', $$update member_categories set color = '2563EB' where id = %3$L$$, '23514'),
  ('category colour #RGB', $$update member_categories set color = '#FFF' where id = %3$L$$, '23514'),
  ('theme colour not a colour', $$update organizations set theme_color = 'blue' where id = %4$L$$, '23514'),
  ('empty first name', $$update members set first_name = '  ' where id = %2$L$$, '23514'),
  ('empty last name', $$update members set last_name = '' where id = %2$L$$, '23514'),
  ('member number longer than a card holds', $$update members set member_number = '12345678901234567' where id = %2$L$$, '23514'),
  ('member number of 16 characters but 17 bytes', $$update members set member_number = 'Ä234567890123456' where id = %2$L$$, '23514'),
  ('duplicate member number in one organization', $$update members set member_number = 'A-2' where id = %2$L$$, '23505'),
  ('the check-in ID and PIN of another open event', $$update events e set checkin_id = r.checkin_id, checkin_pin = r.checkin_pin from events r where r.organization_id = %4$L and r.status = 'running' and e.id = %1$L$$, '23505'),
  ('second check-in row for one member', $$insert into checkins (event_id, member_id) select event_id, member_id from checkins where member_id = %2$L$$, '23505');

select throws_ok(format(stmt, tests.id('a_planned'), tests.id('a_m1'), tests.id('a_cat_full'), tests.id('a_org')),
  errcode, null, 'refused: ' || description)
from cases order by description;

create temporary table allowed (description text, stmt text);
insert into allowed values
  ('quorum 1 % and 100 %', $$update events set quorum_percentage = 1 where id = %1$L; update events set quorum_percentage = 100 where id = %1$L$$),
  ('member count 0', $$update events set member_count = 0 where id = %1$L$$),
  ('voting weight 1.5 and 3', $$update member_categories set voting_weight = 1.5 where id = %3$L; update member_categories set voting_weight = 3 where id = %3$L$$),
  ('colours in lower case', $$update member_categories set color = '#a1b2c3' where id = %3$L; update organizations set theme_color = '#0f172a' where id = %4$L$$),
  ('the check-in ID and PIN of a finished event', $$update events e set checkin_id = r.checkin_id, checkin_pin = r.checkin_pin from events r where r.organization_id = %4$L and r.status = 'finished' and e.id = %1$L$$),
  ('no theme colour', $$update organizations set theme_color = null where id = %4$L$$),
  ('member number of 16 characters', $$update members set member_number = '1234567890123456' where id = %2$L$$),
  ('member without number', $$update members set member_number = null where id = %2$L$$),
  ('the same member number in another organization', $$update members set member_number = 'B-1' where id = %2$L$$),
  ('empty contact texts', $$update organizations set contact_city = '', contact_email = '' where id = %4$L$$),
  ('a running event once the other one is finished', $$update events set status = 'finished' where status = 'running' and organization_id = %4$L; update events set status = 'running' where id = %1$L$$);

select lives_ok(format(stmt, tests.id('a_planned'), tests.id('a_m1'), tests.id('a_cat_full'), tests.id('a_org')),
  'allowed: ' || description)
from allowed order by description;

update events set status = 'finished' where id = tests.id('b_running');
select lives_ok($$update events set status = 'running' where id = tests.id('b_planned')$$,
  'another organization may run its own event at the same time');

select * from finish();
rollback;
