// The requests of the settings screen. Errors come back as the backend's own message.
import type { BackendClient } from "../../backend/client";
import { translateBackendError } from "../../backend/errors";
import type { OrganizationUpdate } from "./settings-rules";

export const NOT_DELETED_MESSAGE = "Die Organisation konnte nicht gelöscht werden.";

export type Saved = { ok: true } | { ok: false; message: string };

async function attempt(
  request: () => PromiseLike<{ error: { message: string } | null }>,
): Promise<Saved> {
  try {
    const { error } = await request();
    return error ? { ok: false, message: error.message } : { ok: true };
  } catch (thrown) {
    return { ok: false, message: thrown instanceof Error ? thrown.message : String(thrown) };
  }
}

export const saveThemeColor = (client: BackendClient, organizationId: string, color: string) =>
  attempt(() =>
    client.from("organizations").update({ theme_color: color }).eq("id", organizationId),
  );

export const saveOrganizationData = (
  client: BackendClient,
  organizationId: string,
  update: OrganizationUpdate,
) => attempt(() => client.from("organizations").update(update).eq("id", organizationId));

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
  try {
    const { data, error } = await client
      .from("organizations")
      .delete()
      .eq("id", organizationId)
      .select("id");
    if (error) return { ok: false, message: translateBackendError(error) };
    if (!data || data.length === 0) return { ok: false, message: NOT_DELETED_MESSAGE };
    return { ok: true };
  } catch (thrown) {
    return { ok: false, message: translateBackendError(thrown) };
  }
}
