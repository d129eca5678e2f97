// The organization state as the window holds it: the record, and whether a failed read
// left it unknown.
import type { ColleagueRole } from "./database";
import {
  applyOrganizationAnswer,
  INITIAL_ORGANIZATION_STATE,
  type OrganizationAnswer,
  type OrganizationState,
} from "./organization";

/** The window-wide state, and why the organization is unknown when its read failed. */
export interface HeldOrganizationState extends OrganizationState {
  /**
   * The message of the last read when it failed while no organization was held: the user
   * may or may not have one. Null once a read has answered.
   */
  loadError: string | null;
  /** The user's role in the organization; null without organization. */
  role: ColleagueRole | null;
}

export const INITIAL_HELD_STATE: HeldOrganizationState = {
  ...INITIAL_ORGANIZATION_STATE,
  loadError: null,
  role: null,
};

export function applyAnswerToHeldState(
  current: HeldOrganizationState,
  answer: OrganizationAnswer,
): HeldOrganizationState {
  const next = applyOrganizationAnswer(current, answer);
  const unknown = answer.kind === "failed" && next.organization === null;
  // Links made before roles existed, and answers without the column, are the board's.
  const role =
    answer.kind === "found"
      ? (answer.role ?? "board")
      : answer.kind === "none"
        ? null
        : next.organization === null
          ? null
          : current.role;
  return { ...next, loadError: unknown ? answer.message : null, role };
}
