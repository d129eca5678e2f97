-- The program shows a user the organization of the first link it finds, so a second link
-- would hide the first organization. A user therefore belongs to at most one
-- organization; onboarding a second one is refused at the link. Links made before this
-- rule stay as they are.

create or replace function private.refuse_second_organization_link()
returns trigger
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  -- the lock onboarding takes for the account, so two parallel links of one user queue up
  -- and the second sees the first
  perform pg_advisory_xact_lock(7311105, hashtext(new.user_id::text));
  if exists (
    select 1 from public.organization_members m
    where m.user_id = new.user_id and m.id is distinct from new.id
  ) then
    raise exception 'user already belongs to an organization'
      using errcode = 'unique_violation',
            constraint = 'organization_members_one_per_user',
            detail = 'Key (user_id)=(' || new.user_id || ') already exists.';
  end if;
  return null;
end
$$;

revoke all on function private.refuse_second_organization_link() from public;
grant execute on function private.refuse_second_organization_link()
  to anon, authenticated, service_role;

-- After the row: the access rules answer first, so a link nobody may make at all is
-- refused as before, and only an allowed second link meets this rule.
create trigger organization_members_one_per_user
  after insert or update of user_id on public.organization_members
  for each row execute function private.refuse_second_organization_link();
