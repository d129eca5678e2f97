// Export rows and figures of one event, shared by the CSV file and the printed report.
import { formatBerlinDate, formatBerlinDateTime, formatMeetingDate } from "../../shared/dates";
import {
  isMemberCountMissing,
  isQuorumReached,
  presenceOf,
  requiredCount,
} from "../../shared/quorum";
import type { EventRow } from "../event-row";
import type { ExportCheckin, ExportMember } from "./export-api";

export const NONE = "–";

export type AttendanceStatus = "Anwesend" | "Ausgecheckt" | "Nicht erschienen";

export interface ExportRow {
  number: string;
  name: string;
  category: string;
  votingRight: string;
  status: AttendanceStatus;
  checkIn: string;
  checkOut: string;
}

export interface ExportFigures {
  present: number;
  /** Those present who count towards the quorum (members of a category with a vote). */
  presentVoting: number;
  required: number;
  reached: boolean;
  /** No number of entitled members entered: the quorum cannot be judged. */
  memberCountMissing: boolean;
  memberCount: number;
  /** Voters present of all entitled members, whole percent; 0 without entitled members. */
  participation: number;
  /** Voters present of required, 0 to 100; 0 without entitled members entered. */
  progress: number;
  eventDateText: string;
  today: string;
}

export interface ExportData {
  rows: ExportRow[];
  figures: ExportFigures;
}

export type ExportEvent = Pick<
  EventRow,
  | "id"
  | "name"
  | "location"
  | "event_date"
  | "member_count"
  | "quorum_percentage"
  | "quorum_plus_one"
  | "finished_at"
>;

/** A member without a category has no voting right of a category to show; it counts as a voter. */
export function votingRightLabel(type: string | null | undefined): string {
  if (type === "full") return "Vollstimmrecht";
  if (type === "partial") return "Teilstimmrecht";
  if (type === "none") return "Kein Stimmrecht";
  return NONE;
}

/** Hour and minute of a check-in time, in Berlin like every other time the program shows. */
export function clockTime(value: string | null | undefined): string {
  const shown = formatBerlinDateTime(value);
  return shown === NONE ? NONE : shown.slice(-5);
}

function categoryOf(member: ExportMember) {
  const embedded = member.member_categories as
    ExportMember["member_categories"] | ExportMember["member_categories"][];
  return Array.isArray(embedded) ? (embedded[0] ?? null) : embedded;
}

export function buildExportData(
  event: ExportEvent,
  members: readonly ExportMember[],
  checkins: readonly ExportCheckin[],
  now: Date,
): ExportData {
  // With several records for one member the last one returned counts.
  const byMember = new Map<string, ExportCheckin>();
  for (const checkin of checkins) byMember.set(checkin.member_id, checkin);

  const rows = members.map((member): ExportRow => {
    const record = byMember.get(member.id);
    const category = categoryOf(member);
    return {
      number: member.member_number || NONE,
      name: `${member.last_name}, ${member.first_name}`,
      category: category?.name || NONE,
      votingRight: votingRightLabel(category?.voting_right_type),
      status: !record ? "Nicht erschienen" : record.is_present ? "Anwesend" : "Ausgecheckt",
      checkIn: clockTime(record?.checked_in_at),
      checkOut: clockTime(record?.checked_out_at),
    };
  });

  // Only the active members' stays count, like the rows of the list.
  const listed = new Set(members.map((member) => member.id));
  const { present, voting } = presenceOf(
    [...byMember.values()].filter((record) => listed.has(record.member_id)),
  );
  const required = requiredCount(event);
  const memberCountMissing = isMemberCountMissing(event);
  const progress =
    required > 0 && !memberCountMissing ? Math.min((voting / required) * 100, 100) : 0;
  return {
    rows,
    figures: {
      present,
      presentVoting: voting,
      required,
      reached: isQuorumReached(event, voting),
      memberCountMissing,
      memberCount: event.member_count,
      participation: event.member_count > 0 ? Math.round((voting / event.member_count) * 100) : 0,
      progress,
      eventDateText: formatMeetingDate(event.event_date),
      today: formatBerlinDate(now),
    },
  };
}
