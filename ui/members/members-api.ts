// Requests of the members screen. Failed reads are empty lists; the screen reports only a
// failed insert.
import type { PostgrestSingleResponse } from "@supabase/supabase-js";
import type { BackendClient } from "../backend/client";
import type { CategoryChoice, MemberFields, MemberRow } from "./member-types";

const emptyToNull = (text: string) => (text === "" ? null : text);

export async function loadMembers(
  client: BackendClient,
  organizationId: string,
): Promise<MemberRow[]> {
  const { data, error } = await client
    .from("members")
    .select("*, member_categories(name, color)")
    .eq("organization_id", organizationId)
    .order("last_name", { ascending: true });
  return error || !data ? [] : (data as MemberRow[]);
}

export async function loadCategoryChoices(
  client: BackendClient,
  organizationId: string,
): Promise<CategoryChoice[]> {
  const { data, error } = await client
    .from("member_categories")
    .select("id, name, color")
    .eq("organization_id", organizationId)
    .order("name", { ascending: true });
  return error || !data ? [] : data;
}

/** A fresh member number of the organization, or null when none came back. */
export async function nextMemberNumber(
  client: BackendClient,
  organizationId: string,
): Promise<string | null> {
  const answer: PostgrestSingleResponse<unknown> = await client.rpc("generate_member_number", {
    org_id: organizationId,
  });
  const number = answer.data;
  return answer.error || typeof number !== "string" ? null : number;
}

/** Inserts a confirmed, active member; the backend's message on failure. */
export async function createMember(
  client: BackendClient,
  organizationId: string,
  memberNumber: string | null,
  fields: MemberFields,
): Promise<{ error: string | null }> {
  const { error } = await client.from("members").insert({
    organization_id: organizationId,
    first_name: fields.first_name,
    last_name: fields.last_name,
    email: emptyToNull(fields.email),
    member_number: memberNumber,
    category_id: emptyToNull(fields.category_id),
    is_active: true,
    is_confirmed: true,
  });
  return { error: error ? error.message : null };
}

export async function updateMember(
  client: BackendClient,
  memberId: string,
  fields: MemberFields,
): Promise<void> {
  await client
    .from("members")
    .update({
      first_name: fields.first_name,
      last_name: fields.last_name,
      email: emptyToNull(fields.email),
      category_id: emptyToNull(fields.category_id),
    })
    .eq("id", memberId);
}

/** The backend removes the member's check-ins with it. */
export async function deleteMember(client: BackendClient, memberId: string): Promise<void> {
  await client.from("members").delete().eq("id", memberId);
}

export async function storeCardUid(
  client: BackendClient,
  memberId: string,
  uid: string,
): Promise<void> {
  await client.from("members").update({ nfc_uid: uid }).eq("id", memberId);
}
