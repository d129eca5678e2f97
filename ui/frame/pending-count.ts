import type { BackendClient } from "../backend/client";

/** Pending members of the organization: active and not yet confirmed. A failed count is 0. */
export async function countPendingMembers(
  client: BackendClient,
  organizationId: string,
): Promise<number> {
  try {
    const { count, error } = await client
      .from("members")
      .select("id", { count: "exact", head: true })
      .eq("organization_id", organizationId)
      .eq("is_confirmed", false)
      .eq("is_active", true);
    return error ? 0 : (count ?? 0);
  } catch {
    return 0;
  }
}

export const PENDING_REFRESH_MS = 30_000;
