// The requests of the onboarding screen.
import type { PostgrestSingleResponse } from "@supabase/supabase-js";
import type { BackendClient } from "../../backend/client";
import {
  failureOf,
  nothing,
  settle,
  type BackendAnswer,
  type Failure,
  type Result,
} from "../../backend/result";
import type { invitationRefusal } from "../settings/colleague-rules";
import type { DuplicateCheck, NewOrganization } from "./onboarding-rules";

const SAVE_FALLBACK = "Die Organisation konnte nicht angelegt werden.";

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
): Promise<Result<string>> {
  const inserted = await settle(
    client.from("organizations").insert(row).select("id").single(),
    (answer: BackendAnswer<{ id: string } | null>) => answer.data?.id,
    SAVE_FALLBACK,
  );
  if (!inserted.ok) return inserted;
  return inserted.data ? { ok: true, data: inserted.data } : failureOf(null, SAVE_FALLBACK);
}

export const ALREADY_LINKED_MESSAGE =
  "Dein Konto gehört bereits zu einer Organisation. Eine zweite Organisation kann nicht angelegt werden.";

/** The backend's answer when the user already belongs to an organization. */
const UNIQUE_VIOLATION = "23505";

/** The link failed because the account already belongs to an organization. */
export const alreadyLinked = (failure: Failure) => failure.error.code === UNIQUE_VIOLATION;

/**
 * Links the signed-in user to the new organization as its administrator. An account that
 * already belongs to one fails with `alreadyLinked` and says so.
 */
export async function linkOrganizationAdmin(
  client: BackendClient,
  organizationId: string,
  userId: string,
): Promise<Result<void>> {
  const linked = await settle(
    client
      .from("organization_members")
      .insert({ organization_id: organizationId, user_id: userId, role: "board" }),
    nothing,
    SAVE_FALLBACK,
  );
  if (!linked.ok && alreadyLinked(linked)) return { ...linked, message: ALREADY_LINKED_MESSAGE };
  return linked;
}

export type InvitationRefusal = Parameters<typeof invitationRefusal>[0];

/** HTTP status of the throttle, which also carries its reason in the body. */
const TOO_MANY_REQUESTS = 429;

/**
 * Joins the organization that invited the signed-in account, with the code it was given. The
 * backend's refusal of the code is an answer (`refusal`), not a failed request.
 */
export async function acceptInvitation(
  client: BackendClient,
  code: string,
): Promise<Result<{ refusal: InvitationRefusal | null }>> {
  const accepted = await settle(
    client.rpc("accept_invitation", { p_code: code }),
    (answer: BackendAnswer<{ error?: InvitationRefusal } | null>) => ({
      refusal: answer.data?.error || null,
    }),
    SAVE_FALLBACK,
  );
  if (!accepted.ok && accepted.error.status === TOO_MANY_REQUESTS) {
    return { ok: true, data: { refusal: "too_many_attempts" } };
  }
  return accepted;
}
