-- An organization counts once a user has claimed it. Onboarding inserts the organization
-- and links its creator in a second request; an account keeps at most one organization
-- between those two steps, so a later attempt replaces the one left behind.

create or replace function public.political_organization_exists(
  p_party text,
  p_is_landesverband boolean,
  p_bundesland text default null,
  p_plz text default null)
returns boolean
language sql stable security definer
set search_path = ''
as $$
  select auth.uid() is not null and exists (
    select 1 from public.organizations o
    where o.industry = 'Politik'
      and o.industry_party = p_party
      and o.is_landesverband = p_is_landesverband
      and case when p_is_landesverband then o.contact_bundesland = p_bundesland
               else o.contact_plz = p_plz end
      and exists (select 1 from public.organization_members m where m.organization_id = o.id)
  )
$$;

create or replace function private.replace_unclaimed_organization()
returns trigger
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  if new.created_by is not null then
    -- two parallel onboardings of one account must not both keep their row
    perform pg_advisory_xact_lock(7311105, hashtext(new.created_by::text));
    delete from public.organizations o
    where o.created_by = new.created_by
      and not exists (select 1 from public.organization_members m where m.organization_id = o.id);
  end if;
  return new;
end
$$;

revoke all on function private.replace_unclaimed_organization() from public;
grant execute on function private.replace_unclaimed_organization()
  to anon, authenticated, service_role;

create trigger organizations_replace_unclaimed
  before insert on public.organizations
  for each row execute function private.replace_unclaimed_organization();
