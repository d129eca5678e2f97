// The requests of the onboarding screen.
import type { BackendClient } from "../../backend/client";
import type { DuplicateCheck, NewOrganization } from "./onboarding-rules";

export type Outcome<T> = { ok: true; value: T } | { ok: false; message: string };

const failure = (thrown: unknown): { ok: false; message: string } => ({
  ok: false,
  message: thrown instanceof Error ? thrown.message : String(thrown),
});

/** Whether a political organization of that party already exists there; a failed read counts as none. */
export async function politicalDuplicateExists(client: BackendClient, check: DuplicateCheck): Promise<boolean> {
  try {
    let query = client
      .from("organizations")
      .select("id")
      .eq("industry", "Politik")
      .eq("industry_party", check.party)
      .eq("is_landesverband", check.stateLevel);
    query = check.stateLevel ? query.eq("contact_bundesland", check.federalState) : query.eq("contact_plz", check.postcode);
    const { data, error } = await query.limit(1);
    return !error && Array.isArray(data) && data.length > 0;
  } catch {
    return false;
  }
}

/** Inserts the organization and answers its new `id`. */
export async function insertOrganization(client: BackendClient, row: NewOrganization): Promise<Outcome<string>> {
  try {
    const { data, error } = await client.from("organizations").insert(row).select("id").single();
    if (error) return { ok: false, message: error.message };
    return { ok: true, value: (data as { id: string }).id };
  } catch (thrown) {
    return failure(thrown);
  }
}

/** Links the signed-in user to the new organization as its administrator. */
export async function linkOrganizationAdmin(client: BackendClient, organizationId: string, userId: string): Promise<Outcome<null>> {
  try {
    const { error } = await client
      .from("organization_members")
      .insert({ organization_id: organizationId, user_id: userId, role: "org_admin" });
    return error ? { ok: false, message: error.message } : { ok: true, value: null };
  } catch (thrown) {
    return failure(thrown);
  }
}
