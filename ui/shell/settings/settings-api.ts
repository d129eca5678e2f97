// The requests of the settings screen. Errors come back as the backend's own message.
import type { BackendClient } from "../../backend/client";
import type { OrganizationUpdate } from "./settings-rules";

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

/** Members, categories, events, check-ins and user links go with the organization. */
export const deleteOrganization = (client: BackendClient, organizationId: string) =>
  attempt(() => client.from("organizations").delete().eq("id", organizationId));
