// How many members were present over a meeting, from its check-in ledger: a step curve
// that changes only where somebody arrived or left.

export interface LedgerMovement {
  member_id: string;
  direction: "in" | "out";
  /** An instant as the backend writes it (ISO 8601 with offset). */
  at: string;
  /** Whether the stay counts towards the quorum; absent in ledgers that do not tell. */
  counts_for_quorum?: boolean;
}

export interface CurvePoint {
  /** Milliseconds since the epoch. */
  at: number;
  present: number;
}

export interface CurveSpan {
  start?: Date;
  end?: Date;
}

/**
 * The present count after every change, framed by the span. Movements at one instant
 * count as one change; a repeated check-in of a present member changes nothing. Before
 * `start` the movements only set the opening count. Without movements there is no curve.
 */
export function presenceCurve(
  movements: readonly LedgerMovement[],
  span: CurveSpan = {},
): CurvePoint[] {
  const ordered = movements
    .map((movement, index) => ({ ...movement, time: Date.parse(movement.at), index }))
    .filter((movement) => !Number.isNaN(movement.time))
    .sort((a, b) => a.time - b.time || a.index - b.index);
  if (ordered.length === 0) return [];

  const start = span.start?.getTime() ?? ordered[0].time;
  const present = new Set<string>();
  const points: CurvePoint[] = [];
  for (let i = 0; i < ordered.length;) {
    const time = ordered[i].time;
    for (; i < ordered.length && ordered[i].time === time; i++) {
      if (ordered[i].direction === "in") present.add(ordered[i].member_id);
      else present.delete(ordered[i].member_id);
    }
    const at = Math.max(time, start);
    const last = points[points.length - 1];
    if (last?.at === at) last.present = present.size;
    else if (last?.present !== present.size) points.push({ at, present: present.size });
  }
  if (points[0].at > start) points.unshift({ at: start, present: 0 });

  const lastChange = points[points.length - 1].at;
  const end = Math.max(span.end?.getTime() ?? lastChange, lastChange);
  if (end > lastChange) points.push({ at: end, present: present.size });
  return points;
}

/** The largest present count of a curve, 0 for none. */
export function peakPresence(points: readonly CurvePoint[]): number {
  return points.reduce((peak, point) => Math.max(peak, point.present), 0);
}
