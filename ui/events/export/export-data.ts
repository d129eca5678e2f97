// Export rows and figures of one event, shared by the CSV file and the printed report.
import { formatBerlinDate, formatBerlinDateTime, formatMeetingDate } from "../../shared/dates";
import { isQuorumReached, requiredCount } from "../../shared/quorum";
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
  required: number;
  reached: boolean;
  memberCount: number;
  /** Present of all entitled members, whole percent; 0 without entitled members. */
  participation: number;
  /** Present of required, 0 to 100; with nobody required 100 as soon as anyone is present. */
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

export function votingRightLabel(type: string | null | undefined): string {
  if (type === "full") return "Vollstimmrecht";
  if (type === "partial") return "Teilstimmrecht";
  return "Kein Stimmrecht";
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

  const present = rows.filter((row) => row.status === "Anwesend").length;
  const required = requiredCount(event);
  const progress = required > 0 ? Math.min((present / required) * 100, 100) : present > 0 ? 100 : 0;
  return {
    rows,
    figures: {
      present,
      required,
      reached: isQuorumReached(present, required),
      memberCount: event.member_count,
      participation: event.member_count > 0 ? Math.round((present / event.member_count) * 100) : 0,
      progress,
      eventDateText: formatMeetingDate(event.event_date),
      today: formatBerlinDate(now),
    },
  };
}
