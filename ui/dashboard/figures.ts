// The running event's attendance bar on the dashboard.
import type { QuorumFigures } from "../shared/quorum-progress";

export const REACHED_COLOR = "#16A34A";
export const NOT_REACHED_COLOR = "#4ADE80";

export function attendanceBarColor(figures: Pick<QuorumFigures, "reached">): string {
  return figures.reached ? REACHED_COLOR : NOT_REACHED_COLOR;
}

/** "3 / 4": the voters present against those required, the figure the quorum is about. */
export function runningCountText(figures: QuorumFigures): string {
  return `${figures.presentVoting} / ${figures.required}`;
}

/** "stimmberechtigt · insgesamt 5 anwesend" where members without a vote are present too, else null. */
export function allPresentNote(figures: QuorumFigures): string | null {
  return figures.present === figures.presentVoting
    ? null
    : `stimmberechtigt · insgesamt ${figures.present} anwesend`;
}
