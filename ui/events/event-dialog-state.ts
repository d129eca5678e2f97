// The event dialog's own state: the event as last read, the running meeting's edit fields,
// the presence at the door, and the one request in flight with its message. Every change
// goes through `eventDialogReducer`, so what a click may change is written in one place.
import type { Presence } from "../shared/quorum";
import type { EventRow } from "./event-row";

export interface EventDialogState {
  /** The event as the backend held it at the last read or save. */
  event: EventRow;
  editing: boolean;
  showCodes: boolean;
  presence: Presence;
  /** Name and count while a running meeting is edited in place. */
  runningName: string;
  runningCount: string;
  busy: boolean;
  error: string | null;
}

export type EventDialogAction =
  | { type: "presenceRead"; presence: Presence }
  | { type: "eventRead"; event: EventRow }
  | { type: "requestStarted" }
  | { type: "requestEnded" }
  | { type: "failed"; message: string }
  | { type: "editStarted" }
  | { type: "editEnded" }
  /** A change found the event changed meanwhile: the edit ends and the message stays. */
  | { type: "changedMeanwhile"; message: string }
  | { type: "runningNameTyped"; value: string }
  | { type: "runningCountTyped"; value: string }
  | { type: "codesToggled" }
  | { type: "runningSaved"; name: string; memberCount: number }
  | { type: "deletionCancelled" };

export function initialEventDialogState(event: EventRow): EventDialogState {
  return {
    event,
    editing: false,
    showCodes: false,
    presence: { present: 0, voting: 0 },
    runningName: "",
    runningCount: "",
    busy: false,
    error: null,
  };
}

export function eventDialogReducer(
  state: EventDialogState,
  action: EventDialogAction,
): EventDialogState {
  switch (action.type) {
    case "presenceRead":
      return { ...state, presence: action.presence };
    case "eventRead":
      return { ...state, event: action.event };
    case "requestStarted":
      return { ...state, busy: true, error: null };
    case "requestEnded":
      return { ...state, busy: false };
    case "failed":
      return { ...state, error: action.message };
    case "editStarted":
      return {
        ...state,
        runningName: state.event.name,
        runningCount: String(state.event.member_count),
        error: null,
        editing: true,
      };
    case "editEnded":
      return { ...state, editing: false };
    case "changedMeanwhile":
      return { ...state, editing: false, error: action.message };
    case "runningNameTyped":
      return { ...state, runningName: action.value };
    case "runningCountTyped":
      return { ...state, runningCount: action.value };
    case "codesToggled":
      return { ...state, showCodes: !state.showCodes };
    case "runningSaved":
      return {
        ...state,
        editing: false,
        event: { ...state.event, name: action.name, member_count: action.memberCount },
      };
    case "deletionCancelled":
      return { ...state, event: { ...state.event, delete_at: null } };
  }
}
