-- Onboarding's duplicate check for political organizations asks only whether one of
-- the same party already exists in the state or at the postcode. Reading those
-- organizations' rows, as the former policy allowed, handed every new account the
-- name and e-mail address of each political organization's contact person.

drop policy if exists organizations_onboarding_select on public.organizations;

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
  )
$$;

revoke all on function public.political_organization_exists(text, boolean, text, text) from public, anon;
grant execute on function public.political_organization_exists(text, boolean, text, text)
  to authenticated, service_role;
