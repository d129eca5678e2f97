// The three reads of an attendance export, each answering with a `Result`: a list that could
// not be read is never exported as an empty one.
import type { BackendClient } from "../../backend/client";
import { rows, settle } from "../../backend/result";

export interface ExportCheckin {
  member_id: string;
  is_present: boolean;
  checked_in_at: string | null;
  checked_out_at: string | null;
  counts_for_quorum?: boolean;
}

export interface ExportMember {
  id: string;
  member_number: string | null;
  first_name: string;
  last_name: string;
  member_categories: { name: string; voting_right_type: string } | null;
}

const LOAD_FALLBACK = "Die Anwesenheitsliste konnte nicht geladen werden.";

export function loadEventCheckins(client: BackendClient, eventId: string) {
  return settle(
    client
      .from("checkins")
      .select("member_id, is_present, checked_in_at, checked_out_at, counts_for_quorum")
      .eq("event_id", eventId),
    (answer): ExportCheckin[] => rows(answer),
    LOAD_FALLBACK,
  );
}

/** The event's organization. */
export function loadEventOrganization(client: BackendClient, eventId: string) {
  return settle(
    client.from("events").select("organization_id").eq("id", eventId).single(),
    (answer) => answer.data?.organization_id ?? null,
    LOAD_FALLBACK,
  );
}

export function loadActiveMembers(client: BackendClient, organizationId: string) {
  return settle(
    client
      .from("members")
      .select(
        "id, member_number, first_name, last_name, member_categories(name, voting_right_type)",
      )
      .eq("organization_id", organizationId)
      .eq("is_active", true)
      .order("last_name", { ascending: true }),
    (answer): ExportMember[] => rows(answer),
    LOAD_FALLBACK,
  );
}
