// The door kiosk's requests. Every one goes through an anonymous kiosk client: the first
// opens the door with the check-in ID and PIN, all later ones carry the door key it got.
import type { PostgrestSingleResponse } from "@supabase/supabase-js";
import type { BackendClient } from "../backend/client";
import { isConnectionFailure, translateBackendError } from "../backend/errors";
import {
  checkinEventFrom,
  type CategoryRow,
  type CheckinEvent,
  type CheckinRow,
  type MemberEntry,
  type ToggleResult,
} from "./types";

export interface RequestError {
  message: string;
  code?: string;
}

export type Outcome<T> = { data: T; error: null } | { data: null; error: RequestError };

function failure(error: { message?: string; code?: string } | null | undefined): RequestError {
  return { message: error?.message || "Unbekannter Fehler", code: error?.code };
}

function outcome<T>(answer: {
  data: unknown;
  error: { message?: string; code?: string } | null;
}): Outcome<T> {
  return answer.error
    ? { data: null, error: failure(answer.error) }
    : { data: answer.data as T, error: null };
}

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
async function organizationOf(client: BackendClient, eventId: string): Promise<Outcome<string>> {
  const { data, error }: PostgrestSingleResponse<{ organization_id: string }> = await client
    .from("events")
    .select("organization_id")
    .eq("id", eventId)
    .single();
  if (error || !data) return { data: null, error: failure(error) };
  return { data: data.organization_id, error: null };
}

/** The active members of the event's organization by last name. */
export async function loadMembers(
  client: BackendClient,
  eventId: string,
): Promise<Outcome<MemberEntry[]>> {
  const organization = await organizationOf(client, eventId);
  if (organization.error) return organization;
  const { data, error } = await client
    .from("members")
    .select(
      "id,member_number,first_name,last_name,category_id,is_active,member_categories(name,voting_right_type)",
    )
    .eq("organization_id", organization.data)
    .eq("is_active", true)
    .order("last_name", { ascending: true });
  if (error || !Array.isArray(data)) return { data: null, error: failure(error) };
  return { data: (data as unknown as MemberRow[]).map((row) => toEntry(row)), error: null };
}

export async function loadCategories(
  client: BackendClient,
  eventId: string,
): Promise<Outcome<CategoryRow[]>> {
  const organization = await organizationOf(client, eventId);
  if (organization.error) return organization;
  const { data, error } = await client
    .from("member_categories")
    .select("id,name,voting_right_type")
    .eq("organization_id", organization.data);
  if (error || !Array.isArray(data)) return { data: null, error: failure(error) };
  return { data, error: null };
}

/** The event's check-in records. */
export async function loadCheckins(
  client: BackendClient,
  eventId: string,
): Promise<Outcome<CheckinRow[]>> {
  const { data, error } = await client.from("checkins").select("*").eq("event_id", eventId);
  if (error || !Array.isArray(data)) return { data: null, error: failure(error) };
  return { data, error: null };
}

/** How a toggle reached the door; the minutes record it with every check-in and check-out. */
export type ToggleSource = "card" | "hand";

export async function toggleCheckin(
  client: BackendClient,
  eventId: string,
  memberNumber: string,
  source: ToggleSource,
): Promise<Outcome<ToggleResult | null>> {
  const answer = await client.rpc("toggle_checkin_by_member_number", {
    p_event_id: eventId,
    p_member_number: memberNumber,
    p_source: source,
  });
  return outcome<ToggleResult | null>(answer);
}

/** A fresh member number of the event's organization. */
export async function reserveMemberNumber(
  client: BackendClient,
  eventId: string,
): Promise<Outcome<string>> {
  const organization = await organizationOf(client, eventId);
  if (organization.error) return organization;
  const answer: PostgrestSingleResponse<unknown> = await client.rpc("generate_member_number", {
    org_id: organization.data,
  });
  const number = answer.data;
  if (answer.error || typeof number !== "string" || number === "") {
    return { data: null, error: failure(answer.error) };
  }
  return { data: number, error: null };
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
): Promise<Outcome<MemberEntry>> {
  const organization = await organizationOf(client, eventId);
  if (organization.error) return organization;
  const organizationId = organization.data;
  const answer: PostgrestSingleResponse<Omit<MemberRow, "member_categories">> = await client
    .from("members")
    .insert({
      organization_id: organizationId,
      first_name: member.firstName,
      last_name: member.lastName,
      category_id: member.category.id,
      member_number: member.memberNumber,
      nfc_uid: member.cardUid,
      is_active: true,
      is_confirmed: false,
    })
    .select("id,member_number,first_name,last_name,category_id")
    .single();
  const row = answer.data;
  if (answer.error || !row) return { data: null, error: failure(answer.error) };
  const entry = toEntry(
    {
      ...row,
      member_categories: {
        name: member.category.name,
        voting_right_type: member.category.voting_right_type,
      },
    },
    true,
  );
  return { data: entry, error: null };
}

export async function updateCardUid(
  client: BackendClient,
  memberId: string,
  uid: string | null,
): Promise<void> {
  await client.from("members").update({ nfc_uid: uid }).eq("id", memberId);
}
