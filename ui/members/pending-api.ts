// Requests of the pending members screen, each answering with a `Result`.
import type { BackendClient } from "../backend/client";
import { nothing, rows, settle, type Result } from "../backend/result";
import type { PendingMember } from "./member-types";

export const PENDING_LOAD_FALLBACK = "Fehler beim Laden der vorläufigen Mitglieder.";

async function latestEventName(client: BackendClient, memberId: string): Promise<string | null> {
  // A member who never checked in answers with "no row"; that is the normal case.
  const answer = await settle(
    client
      .from("checkins")
      .select("event_id, events(name)")
      .eq("member_id", memberId)
      .order("checked_in_at", { ascending: false })
      .limit(1)
      .single(),
    (found) => found.data?.events?.name ?? null,
  );
  return answer.ok ? answer.data : null;
}

/** Active unconfirmed members, newest first, each with the event of its latest check-in. */
export async function loadPendingMembers(
  client: BackendClient,
  organizationId: string,
): Promise<Result<PendingMember[]>> {
  const loaded = await settle(
    client
      .from("members")
      .select(
        "id, first_name, last_name, member_number, email, created_at, category_id, member_categories(name, voting_right_type)",
      )
      .eq("organization_id", organizationId)
      .eq("is_confirmed", false)
      .eq("is_active", true)
      .order("created_at", { ascending: false }),
    rows,
    PENDING_LOAD_FALLBACK,
  );
  if (!loaded.ok) return loaded;
  const eventNames = await Promise.all(loaded.data.map((row) => latestEventName(client, row.id)));
  const members = loaded.data.map(
    ({ member_categories: category, ...row }, index): PendingMember => ({
      ...row,
      category_name: category?.name ?? null,
      voting_right_type: category?.voting_right_type ?? null,
      event_name: eventNames[index],
    }),
  );
  return { ok: true, data: members };
}

export function confirmMember(client: BackendClient, memberId: string) {
  return settle(
    client.from("members").update({ is_confirmed: true }).eq("id", memberId),
    nothing,
    "Fehler beim Bestätigen des Mitglieds.",
  );
}

/** Check-ins first, then the member; the member goes even when the first delete failed. */
export async function rejectMember(client: BackendClient, memberId: string) {
  await settle(client.from("checkins").delete().eq("member_id", memberId), nothing);
  return settle(
    client.from("members").delete().eq("id", memberId),
    nothing,
    "Das Mitglied konnte nicht abgelehnt werden.",
  );
}
