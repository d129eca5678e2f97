// The door kiosk's requests. Every one goes through an anonymous kiosk client: the first
// opens the door with the check-in ID and PIN, all later ones carry the door key it got.
import type { PostgrestSingleResponse } from "@supabase/supabase-js";
import type { BackendClient } from "../backend/client";
import type { DoorMovement } from "../host";
import { isConnectionFailure, translateBackendError } from "../backend/errors";
import { failureOf, rows, settle, type BackendAnswer, type Result } from "../backend/result";
import {
  checkinEventFrom,
  type CategoryRow,
  type CheckinEvent,
  type CheckinRow,
  type MemberEntry,
  type ToggleResult,
} from "./types";

export type DoorOpening =
  | { ok: true; event: CheckinEvent; doorKey: string }
  | { ok: false; reason: "too_many_attempts" | "not_found" }
  | { ok: false; reason: "too_early"; name: string; eventDate: string; leadMinutes: number }
  | { ok: false; reason: "other_running"; runningName: string }
  | { ok: false; reason: "unreachable"; message: string };

interface OpenAnswer extends Partial<CheckinEvent> {
  key?: unknown;
  error?: unknown;
  event_date?: unknown;
  lead_minutes?: unknown;
  running_name?: unknown;
  message?: unknown;
}

/**
 * Opens the running event with this check-in ID and PIN, or starts the planned one whose
 * lead time has come. The backend refuses every try for a while after too many wrong ones,
 * with HTTP 429 and the same answer in the body. A request that got no answer at all is
 * told apart from a refusal, so the door does not blame the codes for a dead connection.
 */
export async function openCheckin(
  client: BackendClient,
  checkinId: string,
  pin: string,
): Promise<DoorOpening> {
  const answer: PostgrestSingleResponse<OpenAnswer> = await client.rpc("open_checkin", {
    p_checkin_id: checkinId,
    p_checkin_pin: pin,
  });
  const body = (answer.data ?? answer.error) as OpenAnswer | null;
  if (answer.status === 429 || body?.error === "too_many_attempts") {
    return { ok: false, reason: "too_many_attempts" };
  }
  if (answer.error && isConnectionFailure(answer.error)) {
    return { ok: false, reason: "unreachable", message: translateBackendError(answer.error) };
  }
  if (body?.error === "too_early" && typeof body.event_date === "string") {
    return {
      ok: false,
      reason: "too_early",
      name: String(body.name ?? ""),
      eventDate: body.event_date,
      leadMinutes: Number(body.lead_minutes ?? 0),
    };
  }
  if (body?.error === "other_running") {
    return {
      ok: false,
      reason: "other_running",
      runningName: typeof body.running_name === "string" ? body.running_name : "",
    };
  }
  const data = answer.error ? null : answer.data;
  if (!data || typeof data.id !== "string" || typeof data.key !== "string" || data.key === "") {
    return { ok: false, reason: "not_found" };
  }
  return {
    ok: true,
    event: checkinEventFrom({ ...data, id: data.id }),
    doorKey: data.key,
  };
}

interface MemberRow {
  id: string;
  member_number: string | null;
  first_name: string;
  last_name: string;
  category_id: string | null;
  member_categories: { name: string; voting_right_type: string } | null;
}

function toEntry(row: MemberRow, provisional = false): MemberEntry {
  return {
    id: row.id,
    memberNumber: row.member_number,
    firstName: row.first_name,
    lastName: row.last_name,
    categoryId: row.category_id,
    categoryName: row.member_categories?.name ?? null,
    votingRightType: row.member_categories?.voting_right_type ?? null,
    provisional,
  };
}

/** The event's organization, or why it could not be found. */
async function organizationOf(client: BackendClient, eventId: string): Promise<Result<string>> {
  const found = await settle(
    client.from("events").select("organization_id").eq("id", eventId).single(),
    (answer: BackendAnswer<{ organization_id: string } | null>) => answer.data?.organization_id,
  );
  if (!found.ok) return found;
  return found.data ? { ok: true, data: found.data } : failureOf(null);
}

/** The active members of the event's organization by last name. */
export async function loadMembers(
  client: BackendClient,
  eventId: string,
): Promise<Result<MemberEntry[]>> {
  const organization = await organizationOf(client, eventId);
  if (!organization.ok) return organization;
  return settle(
    client
      .from("members")
      .select(
        "id,member_number,first_name,last_name,category_id,is_active,member_categories(name,voting_right_type)",
      )
      .eq("organization_id", organization.data)
      .eq("is_active", true)
      .order("last_name", { ascending: true }),
    (answer) => rows(answer as BackendAnswer<MemberRow[] | null>).map((row) => toEntry(row)),
  );
}

export async function loadCategories(
  client: BackendClient,
  eventId: string,
): Promise<Result<CategoryRow[]>> {
  const organization = await organizationOf(client, eventId);
  if (!organization.ok) return organization;
  return settle(
    client
      .from("member_categories")
      .select("id,name,voting_right_type")
      .eq("organization_id", organization.data)
      // the new-member form preselects the first one, so the order must not be the planner's
      .order("name", { ascending: true }),
    (answer): CategoryRow[] => rows(answer),
  );
}

/** The event's check-in records. */
export function loadCheckins(
  client: BackendClient,
  eventId: string,
): Promise<Result<CheckinRow[]>> {
  return settle(
    client.from("checkins").select("*").eq("event_id", eventId),
    (answer): CheckinRow[] => rows(answer),
  );
}

/** How a toggle reached the door; the minutes record it with every check-in and check-out. */
export type ToggleSource = "card" | "hand";

export function toggleCheckin(
  client: BackendClient,
  eventId: string,
  memberNumber: string,
  source: ToggleSource,
): Promise<Result<ToggleResult | null>> {
  return settle(
    client.rpc("toggle_checkin_by_member_number", {
      p_event_id: eventId,
      p_member_number: memberNumber,
      p_source: source,
    }),
    (answer) => (answer.data ?? null) as ToggleResult | null,
  );
}

/** A fresh member number of the event's organization. */
export async function reserveMemberNumber(
  client: BackendClient,
  eventId: string,
): Promise<Result<string>> {
  const organization = await organizationOf(client, eventId);
  if (!organization.ok) return organization;
  const reserved = await settle(
    client.rpc("generate_member_number", { org_id: organization.data }),
    (answer): unknown => answer.data,
  );
  if (!reserved.ok) return reserved;
  const number = reserved.data;
  // an answer without a number cannot be written onto a card
  if (typeof number !== "string" || number === "") return failureOf(null);
  return { ok: true, data: number };
}

export interface ProvisionalMember {
  firstName: string;
  lastName: string;
  category: CategoryRow;
  memberNumber: string;
  cardUid: string | null;
}

/** Inserts a member who waits for the office's confirmation; the new entry. */
export async function createProvisionalMember(
  client: BackendClient,
  eventId: string,
  member: ProvisionalMember,
): Promise<Result<MemberEntry>> {
  const organization = await organizationOf(client, eventId);
  if (!organization.ok) return organization;
  const created = await settle(
    client
      .from("members")
      .insert({
        organization_id: organization.data,
        first_name: member.firstName,
        last_name: member.lastName,
        category_id: member.category.id,
        member_number: member.memberNumber,
        nfc_uid: member.cardUid,
        is_active: true,
        is_confirmed: false,
      })
      .select("id,member_number,first_name,last_name,category_id")
      .single(),
    (answer: BackendAnswer<Omit<MemberRow, "member_categories"> | null>) => answer.data,
  );
  if (!created.ok) return created;
  const row = created.data;
  if (!row) return failureOf(null);
  const category = {
    name: member.category.name,
    voting_right_type: member.category.voting_right_type,
  };
  return { ok: true, data: toEntry({ ...row, member_categories: category }, true) };
}

/** The server's time, against which the door measures its own clock. */
export function doorClock(client: BackendClient): Promise<Result<string | null>> {
  return settle(client.rpc("door_clock"), (answer) =>
    typeof answer.data === "string" ? answer.data : null,
  );
}

/** Sends movements the door made offline; the answer names what became of each. */
export function syncDoorMovements(
  client: BackendClient,
  eventId: string,
  movements: readonly DoorMovement[],
): Promise<Result<unknown>> {
  return settle(
    client.rpc("sync_door_movements", {
      p_event_id: eventId,
      p_movements: movements.map((m) => ({
        id: m.id,
        member_number: m.memberNumber,
        direction: m.direction,
        at: m.at,
        source: m.source,
        door: m.door,
      })),
    }),
    (answer): unknown => answer.data,
  );
}
