// The requests of the settings screen, each answering with a `Result` whose failure
// message is German.
import type { BackendClient } from "../../backend/client";
import { nothing, settle, type BackendAnswer, type Result } from "../../backend/result";
import type { OrganizationUpdate } from "./settings-rules";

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

export const changePassword = (client: BackendClient, password: string) =>
  attempt(() => client.auth.updateUser({ password }));

/** The backend sends a confirmation message to the new address; the change waits for it. */
export const changeEmail = (client: BackendClient, email: string) =>
  attempt(() => client.auth.updateUser({ email }));

/** Members, categories, events, check-ins and user links go with the organization. */
export const deleteOrganization = (client: BackendClient, organizationId: string) =>
  attempt(() => client.from("organizations").delete().eq("id", organizationId));
