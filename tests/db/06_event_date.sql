-- Meeting dates keep the Berlin wall time the office typed, in winter and summer.
begin;
set local search_path = tap, public;
select no_plan();

select tests.make_org('a');
select tests.as_user(tests.id('a_user'));

create temporary table dates (sent text, wall_time text);
insert into dates values
  ('2026-07-22T19:00:00+01:00', '2026-07-22T19:00:00'),
  ('2026-01-22T19:00:00+01:00', '2026-01-22T19:00:00'),
  ('2026-03-29T02:30:00+01:00', '2026-03-29T02:30:00'),
  ('2026-10-25T02:30:00+01:00', '2026-10-25T02:30:00'),
  ('2026-03-22T00:00:00+01:00', '2026-03-22T00:00:00');
grant select on dates to authenticated;

-- the body arrives as JSON, as from the REST API
insert into events (organization_id, name, event_date, event_code, board_id, board_pin, checkin_id, checkin_pin)
select tests.id('a_org'), d.sent, r.event_date, generate_event_code(6), generate_event_code(6),
  generate_event_code(4), generate_event_code(6), generate_event_code(4)
from dates d
cross join lateral jsonb_populate_record(null::events, jsonb_build_object('event_date', d.sent)) r;
create temporary table saved as select name as sent, id from events where name like '2026-%';
grant all on saved to authenticated;

select is((select to_json(e.event_date) #>> '{}' from events e where e.id = s.id), d.wall_time,
  d.sent || ' comes back as ' || d.wall_time)
from saved s join dates d using (sent) order by d.sent;

-- the editor saves the text it got back
update events e
set event_date = (jsonb_populate_record(null::events, jsonb_build_object('event_date', to_json(e.event_date)))).event_date
where e.id in (select id from saved);
select is((select to_json(e.event_date) #>> '{}' from events e where e.id = s.id), d.wall_time,
  'saving ' || d.wall_time || ' unchanged keeps it')
from saved s join dates d using (sent) order by d.sent;

select * from finish();
rollback;
