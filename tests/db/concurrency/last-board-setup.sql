-- Kept (committed) for the parallel board changes: ten organizations with two board
-- members each, and a log of what every request got back.
\set ON_ERROR_STOP on
set client_min_messages = warning;
begin;
select tests.make_org('lb' || n) from generate_series(0, 9) n;
insert into auth.users (email) select 'lb' || n || '-zwei@test.example' from generate_series(0, 9) n;
select tests.put('lb' || n || '_second', (select id::text from auth.users where email = 'lb' || n || '-zwei@test.example'))
from generate_series(0, 9) n;
insert into public.organization_members (organization_id, user_id, role)
select tests.id('lb' || n || '_org'), tests.id('lb' || n || '_second'), 'board' from generate_series(0, 9) n;
create table tests.board_log (organization integer not null, outcome text not null);
grant insert on tests.board_log to authenticated;

-- One board member demotes (or removes) the other and logs the answer instead of failing.
create function tests.board_change(p_other uuid, p_remove boolean) returns text
language plpgsql as $$
begin
  if p_remove then
    perform public.remove_colleague(p_other);
  else
    perform public.set_colleague_role(p_other, 'office');
  end if;
  return 'ok';
exception
  when others then
    return sqlstate;
end
$$;
grant execute on function tests.board_change(uuid, boolean) to authenticated;
commit;
