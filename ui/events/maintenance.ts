// The decisions of the events screen's maintenance pass: which event starts, which are
// deleted. Meeting dates are Berlin wall time, so "due" is judged by the clock in Berlin,
// whatever time zone the machine runs in.
import { isMeetingDue } from "../shared/dates";
import type { MaintenanceRow } from "./event-row";

export const RETAINED_FINISHED = 10;
export const RETENTION_GRACE_MS = 172_800_000;

export interface MaintenancePlan {
  /** The event to start, or null. */
  start: string | null;
  /** Events whose scheduled deletion has come, and finished events beyond the retained ones. */
  deletions: string[];
}

const instant = (text: string | null): number | null => {
  if (!text) return null;
  const ms = Date.parse(text);
  return Number.isNaN(ms) ? null : ms;
};

/** Newest finish first; events without a finish time last. */
function byFinishNewestFirst(a: MaintenanceRow, b: MaintenanceRow): number {
  return (instant(b.finished_at) ?? -Infinity) - (instant(a.finished_at) ?? -Infinity);
}

export function planMaintenance(rows: readonly MaintenanceRow[], now: Date): MaintenancePlan {
  const nowMs = now.getTime();
  const running = rows.some((row) => row.status === "running");
  const due = rows.filter((row) => row.status === "planned" && isMeetingDue(row.event_date, now));
  const start = !running && due.length > 0 ? due[0].id : null;

  const deletions = new Set<string>();
  for (const row of rows) {
    const deleteAt = instant(row.delete_at);
    if (deleteAt !== null && deleteAt <= nowMs) deletions.add(row.id);
  }

  const finished = rows.filter((row) => row.status === "finished").sort(byFinishNewestFirst);
  if (finished.length > RETAINED_FINISHED) {
    for (const row of finished.slice(RETAINED_FINISHED)) {
      const finishedAt = instant(row.finished_at);
      if (finishedAt !== null && nowMs - finishedAt >= RETENTION_GRACE_MS) deletions.add(row.id);
    }
  }
  return { start, deletions: [...deletions] };
}
