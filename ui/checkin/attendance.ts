import { foldForSearch } from "../shared/search-fold";
import type { AttendanceState, CheckinRow, MemberEntry } from "./types";

/** A member's state from the first check-in record that belongs to it. */
export function attendanceOf(memberId: string, checkins: readonly CheckinRow[]): AttendanceState {
  const record = checkins.find((row) => row.member_id === memberId);
  if (!record) return "absent";
  return record.is_present ? "in" : "out";
}

// The searched fields of a member, folded once: the list is searched on every keystroke,
// while a member entry, once loaded, never changes. Fields are joined by a line break,
// which a one-line search field cannot hold, so no match spans two fields.
const foldedFields = new WeakMap<MemberEntry, string>();
const FIELD_BREAK = "\n";

function searchableText(member: MemberEntry): string {
  let text = foldedFields.get(member);
  if (text === undefined) {
    text = foldForSearch(
      [member.firstName, member.lastName, member.memberNumber ?? ""].join(FIELD_BREAK),
    );
    foldedFields.set(member, text);
  }
  return text;
}

function matchesFolded(member: MemberEntry, needle: string): boolean {
  return needle === "" || searchableText(member).includes(needle);
}

/** Whether a member's name or number holds the search text, whichever way umlauts are typed. */
export function matchesSearch(member: MemberEntry, search: string): boolean {
  return matchesFolded(member, foldForSearch(search));
}

export interface AttendanceGroups {
  checkedIn: MemberEntry[];
  checkedOut: MemberEntry[];
  absent: MemberEntry[];
  /** How many members match the search in all three groups. */
  matching: number;
}

/** The matching members in list order, split by their attendance. */
export function groupAttendance(
  members: readonly MemberEntry[],
  checkins: readonly CheckinRow[],
  search: string,
): AttendanceGroups {
  const groups: AttendanceGroups = { checkedIn: [], checkedOut: [], absent: [], matching: 0 };
  const needle = foldForSearch(search);
  for (const member of members) {
    if (!matchesFolded(member, needle)) continue;
    groups.matching++;
    const state = attendanceOf(member.id, checkins);
    (state === "in" ? groups.checkedIn : state === "out" ? groups.checkedOut : groups.absent).push(
      member,
    );
  }
  return groups;
}

/** The list's voting-right mark: full, partial for every other known type, none shows nothing. */
export function votingMark(type: string | null): "full" | "partial" | null {
  if (type === "full") return "full";
  if (type === null || type === "none") return null;
  return "partial";
}

/** The member dialog's wording of the voting right. */
export function votingRightLabel(type: string | null): {
  text: string;
  tone: "full" | "partial" | "none";
} {
  if (type === "full") return { text: "Vollstimmrecht", tone: "full" };
  if (type === "partial") return { text: "Teilstimmrecht", tone: "partial" };
  // without a category a member votes: an association without categories has only voters
  if (type === null) return { text: "Stimmberechtigt (ohne Kategorie)", tone: "full" };
  return { text: "Kein Stimmrecht", tone: "none" };
}
