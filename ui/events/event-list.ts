// How the events screen arranges and labels the list.
import type { EventRow, EventStatus } from "./event-row";

export const DAY_MS = 86_400_000;
export const DELETION_DELAY_MS = 90 * DAY_MS;

export interface EventGroups {
  running: EventRow[];
  planned: EventRow[];
  finished: EventRow[];
}

/** The three groups, each in list order (latest date first). */
export function groupEvents(events: readonly EventRow[]): EventGroups {
  const groups: EventGroups = { running: [], planned: [], finished: [] };
  for (const event of events) groups[event.status]?.push(event);
  return groups;
}

export const STATUS_COLORS: Record<EventStatus, string> = {
  running: "#16A34A",
  planned: "#2563EB",
  finished: "#94A3B8",
};

export interface RetentionNotice {
  level: "full" | "near";
  text: string;
}

export function retentionNotice(finishedCount: number): RetentionNotice | null {
  if (finishedCount >= 10) {
    return {
      level: "full",
      text: `⚠️ Maximale Anzahl beendeter Events erreicht (${finishedCount}/10). Älteste Events werden nach 48h automatisch gelöscht.`,
    };
  }
  if (finishedCount >= 8) {
    return {
      level: "near",
      text: `⚠️ Hinweis: ${finishedCount} von maximal 10 beendeten Events gespeichert.`,
    };
  }
  return null;
}

/** Whole days left until a scheduled deletion, rounded up. */
export function daysUntilDeletion(deleteAt: string, now: Date): number {
  return Math.ceil((Date.parse(deleteAt) - now.getTime()) / DAY_MS);
}

export function deletionLine(deleteAt: string, now: Date): string {
  return `🗑 Wird in ${daysUntilDeletion(deleteAt, now)} Tagen gelöscht`;
}

/** The moment a deletion asked for now takes place. */
export function deletionMoment(now: Date): string {
  return new Date(now.getTime() + DELETION_DELAY_MS).toISOString();
}
