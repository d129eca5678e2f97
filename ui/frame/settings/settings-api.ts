// The requests of the settings screen, each answering with a `Result` whose failure
// message is German.
import type { BackendClient } from "../../backend/client";
import {
  failureOf,
  nothing,
  rows,
  settle,
  type BackendAnswer,
  type Result,
} from "../../backend/result";
import type { OrganizationUpdate } from "./settings-rules";

export const NOT_DELETED_MESSAGE = "Die Organisation konnte nicht gelöscht werden.";

export type Saved = Result<void>;

const attempt = (request: () => PromiseLike<BackendAnswer<unknown>>): Promise<Saved> =>
  settle(
    // A request that raises before it is sent fails like one that got no answer.
    Promise.resolve().then(request),
    nothing,
    "Die Änderung konnte nicht gespeichert werden.",
  );

export const saveThemeColor = (client: BackendClient, organizationId: string, color: string) =>
  attempt(() =>
    client.from("organizations").update({ theme_color: color }).eq("id", organizationId),
  );

export const saveOrganizationData = (
  client: BackendClient,
  organizationId: string,
  update: OrganizationUpdate,
) => attempt(() => client.from("organizations").update(update).eq("id", organizationId));

export const CHECKIN_LEAD_NOT_LOADED_MESSAGE = "Die Einlasszeit konnte nicht geladen werden.";

/**
 * How many minutes before its start the door may open a planned meeting. Only this screen
 * needs it, so it is read on its own rather than kept with the window's organization.
 */
export async function loadCheckinLead(
  client: BackendClient,
  organizationId: string,
): Promise<Result<number>> {
  const read = await settle(
    Promise.resolve().then(() =>
      client.from("organizations").select("checkin_lead_minutes").eq("id", organizationId).single(),
    ),
    (answer) => answer.data?.checkin_lead_minutes ?? null,
    CHECKIN_LEAD_NOT_LOADED_MESSAGE,
  );
  if (!read.ok) return read;
  if (read.data === null) return failureOf(null, CHECKIN_LEAD_NOT_LOADED_MESSAGE);
  return { ok: true, data: read.data };
}

export const saveCheckinLead = (client: BackendClient, organizationId: string, minutes: number) =>
  attempt(() =>
    client.from("organizations").update({ checkin_lead_minutes: minutes }).eq("id", organizationId),
  );

export const changePassword = (client: BackendClient, password: string) =>
  attempt(() => client.auth.updateUser({ password }));

/** The backend sends a confirmation message to the new address; the change waits for it. */
export const changeEmail = (client: BackendClient, email: string) =>
  attempt(() => client.auth.updateUser({ email }));

/**
 * Members, categories, events, check-ins and user links go with the organization. The
 * deleted row is read back: a delete the access rules filter out answers without error
 * but removes nothing, and must not pass for success.
 */
export async function deleteOrganization(
  client: BackendClient,
  organizationId: string,
): Promise<Saved> {
  const deleted = await settle(
    Promise.resolve().then(() =>
      client.from("organizations").delete().eq("id", organizationId).select("id"),
    ),
    rows,
    NOT_DELETED_MESSAGE,
  );
  if (!deleted.ok) return deleted;
  if (deleted.data.length === 0) return failureOf(null, NOT_DELETED_MESSAGE);
  return { ok: true, data: undefined };
}
