// The board's requests about colleagues and invitations; every failure message is German.
import type { BackendClient } from "../../backend/client";
import type { Colleague, ColleagueRole, Row } from "../../backend/database";
import { nothing, rows, settle, type Result } from "../../backend/result";

export type OpenInvitation = Pick<
  Row<"organization_invitations">,
  "id" | "email" | "role" | "created_at" | "expires_at" | "accepted_at" | "invited_by_name"
>;

export interface ColleaguesOverview {
  colleagues: Colleague[];
  invitations: OpenInvitation[];
}

const LOAD_FALLBACK = "Die Kolleginnen und Kollegen konnten nicht geladen werden.";
const CHANGE_FALLBACK = "Die Änderung konnte nicht gespeichert werden.";

export async function loadColleagues(
  client: BackendClient,
  organizationId: string,
): Promise<Result<ColleaguesOverview>> {
  const [colleagues, invitations] = await Promise.all([
    settle(
      Promise.resolve().then(() => client.rpc("list_colleagues")),
      (answer) => answer.data ?? [],
      LOAD_FALLBACK,
    ),
    settle(
      Promise.resolve().then(() =>
        client
          .from("organization_invitations")
          .select("id, email, role, created_at, expires_at, accepted_at, invited_by_name")
          .eq("organization_id", organizationId)
          .is("accepted_at", null)
          .order("created_at", { ascending: false }),
      ),
      rows,
      LOAD_FALLBACK,
    ),
  ]);
  if (!colleagues.ok) return colleagues;
  if (!invitations.ok) return invitations;
  return { ok: true, data: { colleagues: colleagues.data, invitations: invitations.data } };
}

export const inviteColleague = (client: BackendClient, email: string, role: ColleagueRole) =>
  settle(
    Promise.resolve().then(() =>
      client.rpc("invite_colleague", { p_email: email.trim(), p_role: role }),
    ),
    (answer) => answer.data,
    "Die Einladung konnte nicht angelegt werden.",
  );

export const withdrawInvitation = (client: BackendClient, invitationId: string) =>
  settle(
    Promise.resolve().then(() =>
      client.rpc("withdraw_invitation", { p_invitation_id: invitationId }),
    ),
    nothing,
    CHANGE_FALLBACK,
  );

export const setColleagueRole = (client: BackendClient, userId: string, role: ColleagueRole) =>
  settle(
    Promise.resolve().then(() =>
      client.rpc("set_colleague_role", { p_user_id: userId, p_role: role }),
    ),
    nothing,
    CHANGE_FALLBACK,
  );

export const removeColleague = (client: BackendClient, userId: string) =>
  settle(
    Promise.resolve().then(() => client.rpc("remove_colleague", { p_user_id: userId })),
    nothing,
    CHANGE_FALLBACK,
  );
