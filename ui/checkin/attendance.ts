import type { AttendanceState, CheckinRow, MemberEntry } from "./types";

/** A member's state from the first check-in record that belongs to it. */
export function attendanceOf(memberId: string, checkins: readonly CheckinRow[]): AttendanceState {
  const record = checkins.find((row) => row.member_id === memberId);
  if (!record) return "absent";
  return record.is_present ? "in" : "out";
}

export function presentCount(checkins: readonly CheckinRow[]): number {
  return checkins.filter((row) => row.is_present).length;
}

export function matchesSearch(member: MemberEntry, search: string): boolean {
  const needle = search.toLowerCase();
  if (needle === "") return true;
  return (
    member.firstName.toLowerCase().includes(needle) ||
    member.lastName.toLowerCase().includes(needle) ||
    (member.memberNumber ?? "").toLowerCase().includes(needle)
  );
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
  for (const member of members) {
    if (!matchesSearch(member, search)) continue;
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
  return { text: "Kein Stimmrecht", tone: "none" };
}
