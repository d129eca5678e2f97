// The running event's attendance bar on the dashboard.

/** Filled share of the bar in percent; nobody required means the quorum is met, so full. */
export function attendancePercent(present: number, required: number): number {
  if (required <= 0) return 100;
  return Math.min((present / required) * 100, 100);
}

export const REACHED_COLOR = "#16A34A";
export const NOT_REACHED_COLOR = "#4ADE80";

export function attendanceBarColor(present: number, required: number): string {
  return present >= required ? REACHED_COLOR : NOT_REACHED_COLOR;
}
