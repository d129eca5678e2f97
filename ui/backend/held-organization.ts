// The organization state as the window holds it: the record, and whether a failed read
// left it unknown.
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
}

export const INITIAL_HELD_STATE: HeldOrganizationState = {
  ...INITIAL_ORGANIZATION_STATE,
  loadError: null,
};

export function applyAnswerToHeldState(
  current: HeldOrganizationState,
  answer: OrganizationAnswer,
): HeldOrganizationState {
  const next = applyOrganizationAnswer(current, answer);
  const unknown = answer.kind === "failed" && next.organization === null;
  return { ...next, loadError: unknown ? answer.message : null };
}
