// The editor fields that the create form and the edit form of a planned event share,
// and how they become the values written to `events`.
import type { EventRow, EventValues } from "./event-row";

export interface EditorFields {
  name: string;
  description: string;
  location: string;
  date: string;
  time: string;
  quorumPercentage: string;
  memberCount: string;
  plusOne: boolean;
}

export const EMPTY_EDITOR: EditorFields = {
  name: "",
  description: "",
  location: "",
  date: "",
  time: "",
  quorumPercentage: "50",
  memberCount: "0",
  plusOne: false,
};

/**
 * The text written to `event_date`. The column keeps the wall time and ignores the
 * offset, so the fixed "+01:00" never moves a summer meeting.
 */
export function buildEventDate(date: string, time: string): string {
  return `${date}T${time || "00:00"}:00+01:00`;
}

/**
 * Date and time fields from the stored text, without any conversion. Midnight is how a
 * meeting without a time is stored, so it fills no time; saved again it stays midnight.
 */
export function splitEventDate(eventDate: string): { date: string; time: string } {
  const at = eventDate.indexOf("T");
  if (at < 0) return { date: eventDate, time: "" };
  const time = eventDate.slice(at + 1, at + 6);
  return { date: eventDate.slice(0, at), time: time === "00:00" ? "" : time };
}

/** An empty number field counts as 0. */
export function numberOf(text: string): number {
  return text.trim() === "" ? 0 : Number(text);
}

export function editorFromEvent(event: EventRow): EditorFields {
  const { date, time } = splitEventDate(event.event_date);
  return {
    name: event.name,
    description: event.description ?? "",
    location: event.location ?? "",
    date,
    time,
    quorumPercentage: String(event.quorum_percentage),
    memberCount: String(event.member_count),
    plusOne: event.quorum_plus_one,
  };
}

/** A German message for the first field the backend would refuse, or null. */
export function editorProblem(fields: EditorFields): string | null {
  if (fields.name.trim() === "") return "Bitte gib einen Namen ein.";
  if (!/^\d{4}-\d{2}-\d{2}$/.test(fields.date)) return "Bitte gib ein Datum ein.";
  if (fields.time !== "" && !/^\d{2}:\d{2}$/.test(fields.time))
    return "Bitte gib eine gültige Uhrzeit ein.";
  const percentage = numberOf(fields.quorumPercentage);
  if (!Number.isInteger(percentage) || percentage < 1 || percentage > 100) {
    return "Das Quorum muss eine ganze Zahl von 1 bis 100 sein.";
  }
  return memberCountProblem(fields.memberCount);
}

export function memberCountProblem(text: string): string | null {
  const count = numberOf(text);
  return Number.isInteger(count) && count >= 0
    ? null
    : "Die Zahl der Stimmberechtigten muss eine ganze Zahl ab 0 sein.";
}

const emptyAsNull = (text: string) => (text.trim() === "" ? null : text);

export function valuesFromEditor(fields: EditorFields): EventValues {
  return {
    name: fields.name,
    description: emptyAsNull(fields.description),
    location: emptyAsNull(fields.location),
    event_date: buildEventDate(fields.date, fields.time),
    quorum_percentage: numberOf(fields.quorumPercentage),
    quorum_plus_one: fields.plusOne,
    member_count: numberOf(fields.memberCount),
  };
}

/** The blue addition to the "+1" explanation; null while no members are entered. */
export function plusOneHint(
  fields: Pick<EditorFields, "memberCount" | "quorumPercentage">,
): string | null {
  const members = numberOf(fields.memberCount);
  if (!(members > 0)) return null;
  const base = Math.ceil((members * numberOf(fields.quorumPercentage)) / 100);
  return ` Ohne +1: ${base}, mit +1: ${base + 1} nötig.`;
}
