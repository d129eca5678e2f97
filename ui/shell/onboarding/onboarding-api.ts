// The requests of the onboarding screen.
import type { PostgrestSingleResponse } from "@supabase/supabase-js";
import type { BackendClient } from "../../backend/client";
import { failureOf } from "../../backend/result";
import type { invitationRefusal } from "../settings/colleague-rules";
import type { DuplicateCheck, NewOrganization } from "./onboarding-rules";

export type Outcome<T> = { ok: true; value: T } | { ok: false; message: string };

const SAVE_FALLBACK = "Die Organisation konnte nicht angelegt werden.";

/** A failed request as the screen shows it: in German, whatever the backend said. */
const failure = (error: unknown): { ok: false; message: string } => ({
  ok: false,
  message: failureOf(error, SAVE_FALLBACK).message,
});

/**
 * Whether a political organization of that party already exists in the state or at the
 * postcode; a failed check counts as none. The backend answers only yes or no, so a new
 * account never reads other organizations' contact data.
 */
export async function politicalDuplicateExists(
  client: BackendClient,
  check: DuplicateCheck,
): Promise<boolean> {
  try {
    const answer: PostgrestSingleResponse<unknown> = await client.rpc(
      "political_organization_exists",
      {
        p_party: check.party,
        p_is_landesverband: check.stateLevel,
        p_bundesland: check.stateLevel ? check.federalState : null,
        p_plz: check.stateLevel ? null : check.postcode,
      },
    );
    return !answer.error && answer.data === true;
  } catch {
    return false;
  }
}

/** Inserts the organization and answers its new `id`. */
export async function insertOrganization(
  client: BackendClient,
  row: NewOrganization,
): Promise<Outcome<string>> {
  try {
    const { data, error }: PostgrestSingleResponse<{ id: string }> = await client
      .from("organizations")
      .insert(row)
      .select("id")
      .single();
    if (error) return failure(error);
    return { ok: true, value: data.id };
  } catch (thrown) {
    return failure(thrown);
  }
}

export const ALREADY_LINKED_MESSAGE =
  "Dein Konto gehört bereits zu einer Organisation. Eine zweite Organisation kann nicht angelegt werden.";

/** The backend's answer when the user already belongs to an organization. */
const UNIQUE_VIOLATION = "23505";

export type LinkOutcome = Outcome<null> | { ok: false; alreadyLinked: true; message: string };

/** Links the signed-in user to the new organization as its administrator. */
export async function linkOrganizationAdmin(
  client: BackendClient,
  organizationId: string,
  userId: string,
): Promise<LinkOutcome> {
  try {
    const { error } = await client
      .from("organization_members")
      .insert({ organization_id: organizationId, user_id: userId, role: "board" });
    if (error?.code === UNIQUE_VIOLATION) {
      return { ok: false, alreadyLinked: true, message: ALREADY_LINKED_MESSAGE };
    }
    return error ? failure(error) : { ok: true, value: null };
  } catch (thrown) {
    return failure(thrown);
  }
}

export type AcceptOutcome =
  | { ok: true }
  | { ok: false; refusal: Parameters<typeof invitationRefusal>[0] }
  | { ok: false; message: string };

/** Joins the organization that invited the signed-in account, with the code it was given. */
export async function acceptInvitation(
  client: BackendClient,
  code: string,
): Promise<AcceptOutcome> {
  try {
    const answer = await client.rpc("accept_invitation", { p_code: code });
    // the throttle answers with HTTP 429 and its reason in the body
    if (answer.status === 429) return { ok: false, refusal: "too_many_attempts" };
    if (answer.error) return failure(answer.error);
    const data = answer.data;
    if (data && "error" in data && data.error) return { ok: false, refusal: data.error };
    return { ok: true };
  } catch (thrown) {
    return failure(thrown);
  }
}
