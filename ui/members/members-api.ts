// Requests of the members screen, each answering with a `Result`.
import type { BackendClient } from "../backend/client";
import { nothing, rows, settle } from "../backend/result";
import type { CategoryChoice, MemberFields, MemberRow } from "./member-types";

const emptyToNull = (text: string) => (text === "" ? null : text);

export const MEMBERS_LOAD_FALLBACK = "Fehler beim Laden der Mitglieder.";
export const CATEGORIES_LOAD_FALLBACK = "Fehler beim Laden der Kategorien.";
const SAVE_FALLBACK = "Das Mitglied konnte nicht gespeichert werden.";

/**
 * The columns the members screen uses (table, edit dialog, card writing, export), not the
 * whole row: the register's answer is the screen's largest, and the backend builds and the
 * page reads every column of every member.
 */
export const MEMBER_COLUMNS =
  "id, first_name, last_name, email, member_number, category_id, is_active, is_confirmed, updated_at, updated_by_name, member_categories(name, color)";

/** The first answer holds this many members: a screenful on any screen, with room to scroll. */
export const FIRST_MEMBERS = 100;

// Ordered by last name; the id only settles equal names, so that the first members and the
// whole register list them in the same order.
function membersOf(client: BackendClient, organizationId: string) {
  return client
    .from("members")
    .select(MEMBER_COLUMNS)
    .eq("organization_id", organizationId)
    .order("last_name", { ascending: true })
    .order("id", { ascending: true });
}

/** The whole register, ordered by last name. */
export function loadMembers(client: BackendClient, organizationId: string) {
  return settle(
    membersOf(client, organizationId),
    (answer): MemberRow[] => rows(answer),
    MEMBERS_LOAD_FALLBACK,
  );
}

/** The register's first `count` members in the order of `loadMembers`. */
export function loadFirstMembers(
  client: BackendClient,
  organizationId: string,
  count: number = FIRST_MEMBERS,
) {
  return settle(
    membersOf(client, organizationId).limit(count),
    (answer): MemberRow[] => rows(answer),
    MEMBERS_LOAD_FALLBACK,
  );
}

export function loadCategoryChoices(client: BackendClient, organizationId: string) {
  return settle(
    client
      .from("member_categories")
      .select("id, name, color")
      .eq("organization_id", organizationId)
      .order("name", { ascending: true }),
    (answer): CategoryChoice[] => rows(answer),
    CATEGORIES_LOAD_FALLBACK,
  );
}

/** A fresh member number of the organization; an answer without a number is null. */
export function nextMemberNumber(client: BackendClient, organizationId: string) {
  return settle(
    client.rpc("generate_member_number", { org_id: organizationId }),
    (answer) => (typeof answer.data === "string" ? answer.data : null),
    SAVE_FALLBACK,
  );
}

/** Inserts a confirmed, active member. */
export function createMember(
  client: BackendClient,
  organizationId: string,
  memberNumber: string | null,
  fields: MemberFields,
) {
  return settle(
    client.from("members").insert({
      organization_id: organizationId,
      first_name: fields.first_name,
      last_name: fields.last_name,
      email: emptyToNull(fields.email),
      member_number: memberNumber,
      category_id: emptyToNull(fields.category_id),
      is_active: true,
      is_confirmed: true,
    }),
    nothing,
    SAVE_FALLBACK,
  );
}

export function updateMember(client: BackendClient, memberId: string, fields: MemberFields) {
  return settle(
    client
      .from("members")
      .update({
        first_name: fields.first_name,
        last_name: fields.last_name,
        email: emptyToNull(fields.email),
        category_id: emptyToNull(fields.category_id),
      })
      .eq("id", memberId),
    nothing,
    SAVE_FALLBACK,
  );
}

/** The backend removes the member's check-ins with it. */
export function deleteMember(client: BackendClient, memberId: string) {
  return settle(
    client.from("members").delete().eq("id", memberId),
    nothing,
    "Das Mitglied konnte nicht gelöscht werden.",
  );
}

export function storeCardUid(client: BackendClient, memberId: string, uid: string) {
  return settle(
    client.from("members").update({ nfc_uid: uid }).eq("id", memberId),
    nothing,
    "Die Karten-UID konnte nicht gespeichert werden.",
  );
}
