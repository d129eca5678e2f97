// Texts and times around starting a planned meeting, shared by the door and the office.
import { formatBerlinDateTime, parseWallTime } from "../shared/dates";

const MINUTE_MS = 60_000;

const offsetFormat = new Intl.DateTimeFormat("en-US", {
  timeZone: "Europe/Berlin",
  timeZoneName: "longOffset",
});

/** Minutes Berlin is ahead of UTC at an instant (60 in winter, 120 in summer). */
function berlinOffsetMinutes(instant: number): number {
  const name = offsetFormat.formatToParts(instant).find((p) => p.type === "timeZoneName")?.value;
  const m = /GMT([+-])(\d{2}):?(\d{2})?/.exec(name ?? "");
  if (!m) return 0;
  const minutes = Number(m[2]) * 60 + Number(m[3] ?? 0);
  return m[1] === "-" ? -minutes : minutes;
}

/** The instant of a Berlin wall time such as a stored meeting date; null when unreadable. */
export function berlinInstant(wallTime: string): Date | null {
  const t = parseWallTime(wallTime);
  if (!t) return null;
  const asUtc = Date.UTC(t.year, t.month - 1, t.day, t.hour, t.minute, t.second);
  // The offset at the guessed instant settles the offset at the real one, also on the
  // days the clocks change.
  const guess = asUtc - berlinOffsetMinutes(asUtc) * MINUTE_MS;
  return new Date(asUtc - berlinOffsetMinutes(guess) * MINUTE_MS);
}

/** From when the door may open a planned meeting: its start minus the lead time. */
export function doorOpensAt(eventDate: string, leadMinutes: number): Date | null {
  const start = berlinInstant(eventDate);
  return start && new Date(start.getTime() - Math.max(leadMinutes, 0) * MINUTE_MS);
}

export function isDoorOpen(eventDate: string, leadMinutes: number, now: Date): boolean {
  const opens = doorOpensAt(eventDate, leadMinutes);
  return opens !== null && opens.getTime() <= now.getTime();
}

export function otherRunningMessage(runningName: string): string {
  return `Es läuft bereits die Veranstaltung „${runningName}“. Sie muss erst beendet werden.`;
}

export function tooEarlyMessage(name: string, eventDate: string, leadMinutes: number): string {
  const opens = doorOpensAt(eventDate, leadMinutes);
  return `Der Einlass für „${name}“ öffnet erst am ${formatBerlinDateTime(opens)}.`;
}
