// Accounts and organizations for the onboarding and settings journeys, made and read
// straight through the Auth API and the cluster, where the screen under test is not the point.
import { readdir, readFile } from "node:fs/promises";
import path from "node:path";
import { psql } from "./backend.mjs";
import { environment } from "./environment.mjs";

let accountCount = 0;

/** A fresh address for this run; `label` makes failures readable. */
export const freshEmail = (label) => `${label}${process.pid}x${++accountCount}@verein.example`;

/** Signs a new account up over the Auth API, as the sign-in screen's registration would. */
export async function signUpAccount(email, password = "Start-2026!") {
  const answer = await fetch(`${environment.backendUrl}/auth/v1/signup`, {
    method: "POST",
    headers: { apikey: environment.publishableKey, "Content-Type": "application/json" },
    body: JSON.stringify({ email, password }),
  });
  if (!answer.ok)
    throw new Error(
      `Registrierung von ${email} fehlgeschlagen: ${answer.status} ${await answer.text()}`,
    );
  return { email, password };
}

/** The organizations the account is linked to, each with its link's role, as stored. */
export async function organizationsOf(email) {
  const out = await psql(
    environment.dataDir,
    `select coalesce(json_agg(to_jsonb(o) || jsonb_build_object('role', m.role)), '[]')
       from public.organizations o
       join public.organization_members m on m.organization_id = o.id
       join auth.users u on u.id = m.user_id
      where u.email = :'email'`,
    { email },
  );
  return JSON.parse(out.trim());
}

/** Links the account to a new organization with the given columns, as onboarding would. */
export async function giveOrganization(email, columns) {
  await psql(
    environment.dataDir,
    `with o as (
       insert into public.organizations
         select * from jsonb_populate_record(null::public.organizations,
           jsonb_build_object('id', gen_random_uuid(), 'created_at', now(), 'industry', '', 'is_landesverband', false,
             'contact_salutation', '', 'contact_last_name', '', 'contact_email', '', 'contact_plz', '', 'contact_city', '',
             'checkin_lead_minutes', 60)
           || :'columns'::jsonb)
       returning id)
     insert into public.organization_members (organization_id, user_id, role)
     select o.id, u.id, 'org_admin' from o, auth.users u where u.email = :'email'`,
    { email, columns: JSON.stringify(columns) },
  );
}

/** The messages the gateway has put into its outbox so far, as text. */
export async function outboxMessages() {
  const folder = path.join(environment.dataDir, "gateway/outbox");
  const names = await readdir(folder).catch(() => []);
  return Promise.all(names.sort().map((name) => readFile(path.join(folder, name), "utf8")));
}
