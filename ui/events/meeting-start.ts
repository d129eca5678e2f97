// Texts and times around starting a planned meeting, shared by the door and the office.
import { berlinInstant } from "../shared/berlin-instant";
import { formatBerlinDateTime } from "../shared/dates";

export { berlinInstant };

const MINUTE_MS = 60_000;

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
