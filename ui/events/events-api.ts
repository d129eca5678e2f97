// Requests of the events screen and its detail dialog, each answering with a `Result`.
import type { BackendClient } from "../backend/client";
import { nothing, rows, settle, type BackendAnswer, type Result } from "../backend/result";
import { presenceOf, type Presence, type PresenceRecord } from "../shared/quorum";
import type { EventRow, EventStatus, EventValues, MaintenanceRow } from "./event-row";

export type ApiResult<T> = Result<T>;

const LOAD_FALLBACK = "Fehler beim Laden der Veranstaltungen.";
const SAVE_FALLBACK = "Die Veranstaltung konnte nicht gespeichert werden.";

export function loadEvents(client: BackendClient, organizationId: string) {
  return settle(
    client
      .from("events")
      .select("*")
      .eq("organization_id", organizationId)
      .order("event_date", { ascending: false }),
    (answer): EventRow[] => rows(answer),
    LOAD_FALLBACK,
  );
}

export function readMaintenanceRows(client: BackendClient, organizationId: string) {
  return settle(
    client
      .from("events")
      .select("id, status, event_date, finished_at, delete_at")
      .eq("organization_id", organizationId),
    (answer): MaintenanceRow[] => rows(answer),
    LOAD_FALLBACK,
  );
}

export function startEvent(client: BackendClient, id: string) {
  return settle(
    client.from("events").update({ status: "running", is_active: true }).eq("id", id),
    nothing,
    SAVE_FALLBACK,
  );
}

export function deleteEvent(client: BackendClient, id: string) {
  return settle(client.from("events").delete().eq("id", id), nothing, SAVE_FALLBACK);
}

/** A planned event; the backend draws its access codes. */
export function createEvent(client: BackendClient, organizationId: string, values: EventValues) {
  return settle(
    client.from("events").insert({
      organization_id: organizationId,
      ...values,
      is_active: false,
      status: "planned",
    }),
    nothing,
    SAVE_FALLBACK,
  );
}

/** Who is present now, and of them who counts towards the quorum. */
export function loadPresence(client: BackendClient, eventId: string): Promise<Result<Presence>> {
  return settle(
    client
      .from("checkins")
      .select("is_present, counts_for_quorum")
      .eq("event_id", eventId)
      .eq("is_present", true),
    (answer) => presenceOf(rows<PresenceRecord>(answer)),
    LOAD_FALLBACK,
  );
}

/** The register's members entitled to vote: active, confirmed, in no category without a vote. */
export function countVotingMembers(client: BackendClient, organizationId: string) {
  return settle(
    client.rpc("voting_member_count", { p_org_id: organizationId }),
    (answer) => Number(answer.data ?? 0),
    "Die Zahl der Stimmberechtigten konnte nicht gelesen werden.",
  );
}

export function finishEvent(client: BackendClient, id: string, now: Date) {
  return settle(
    client
      .from("events")
      .update({ status: "finished", is_active: false, finished_at: now.toISOString() })
      .eq("id", id),
    nothing,
    SAVE_FALLBACK,
  );
}

/** Schedules the deletion for the given moment, or cancels it with null. */
export function setDeletion(client: BackendClient, id: string, deleteAt: string | null) {
  return settle(
    client.from("events").update({ delete_at: deleteAt }).eq("id", id),
    nothing,
    SAVE_FALLBACK,
  );
}

export function saveRunningEvent(
  client: BackendClient,
  id: string,
  name: string,
  memberCount: number,
) {
  return settle(
    client.from("events").update({ name, member_count: memberCount }).eq("id", id),
    nothing,
    SAVE_FALLBACK,
  );
}

export function savePlannedEvent(client: BackendClient, id: string, values: EventValues) {
  return settle(client.from("events").update(values).eq("id", id), nothing, SAVE_FALLBACK);
}

/** The answer of the start routine: running afterwards, or why not. */
export type StartAnswer =
  | { status: "running" }
  | { error: "other_running"; running_name: string }
  | { error: "not_planned" | "not_found" };

/** Starts a planned event now, through the same server routine the door uses. */
export function startEventNow(client: BackendClient, id: string) {
  return settle(
    client.rpc("start_event", { p_event_id: id }),
    (answer) => answer.data as StartAnswer,
  );
}

/** One event as the backend holds it now; null when it is gone. */
export function loadEvent(client: BackendClient, id: string) {
  return settle(
    client.from("events").select("*").eq("id", id),
    (answer): EventRow | null => rows(answer)[0] ?? null,
  );
}

// The dialog's changes carry the status it shows as a condition: when the event has
// changed meanwhile nothing is written and `data` is false.
const changedAny = (answer: BackendAnswer<unknown[] | null>) => rows(answer).length > 0;

export function deleteEventIf(client: BackendClient, id: string, status: EventStatus) {
  return settle(
    client.from("events").delete().eq("id", id).eq("status", status).select("id"),
    changedAny,
  );
}

export function finishEventIf(client: BackendClient, id: string, now: Date) {
  return settle(
    client
      .from("events")
      .update({ status: "finished", is_active: false, finished_at: now.toISOString() })
      .eq("id", id)
      .eq("status", "running")
      .select("id"),
    changedAny,
  );
}

export function setDeletionIf(client: BackendClient, id: string, deleteAt: string | null) {
  return settle(
    client
      .from("events")
      .update({ delete_at: deleteAt })
      .eq("id", id)
      .eq("status", "finished")
      .select("id"),
    changedAny,
  );
}

export function saveRunningEventIf(
  client: BackendClient,
  id: string,
  name: string,
  memberCount: number,
) {
  return settle(
    client
      .from("events")
      .update({ name, member_count: memberCount })
      .eq("id", id)
      .eq("status", "running")
      .select("id"),
    changedAny,
  );
}

export function savePlannedEventIf(client: BackendClient, id: string, values: EventValues) {
  return settle(
    client.from("events").update(values).eq("id", id).eq("status", "planned").select("id"),
    changedAny,
  );
}
