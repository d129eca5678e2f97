import { describe, expect, it } from "vitest";
import {
  eventDialogReducer,
  initialEventDialogState,
  type EventDialogAction,
  type EventDialogState,
} from "./event-dialog-state";
import type { EventRow } from "./event-row";

const meeting = {
  id: "e",
  name: "JHV",
  member_count: 40,
  status: "running",
  delete_at: "2026-06-20T10:00:00Z",
} as EventRow;

/** A dialog in the middle of an edit with a message showing. */
const editing: EventDialogState = {
  ...initialEventDialogState(meeting),
  editing: true,
  runningName: "JHV 2026",
  runningCount: "42",
  error: "Fehler: alt",
};

describe("event dialog state", () => {
  it("opens showing the event, codes hidden, nobody present and nothing in flight", () => {
    expect(initialEventDialogState(meeting)).toEqual({
      event: meeting,
      editing: false,
      showCodes: false,
      presence: { present: 0, voting: 0 },
      runningName: "",
      runningCount: "",
      busy: false,
      error: null,
    });
  });

  it.each<[string, EventDialogState, EventDialogAction, Partial<EventDialogState>]>([
    [
      "an edit starts from the shown name and count and clears the message",
      { ...initialEventDialogState(meeting), error: "Fehler: alt" },
      { type: "editStarted" },
      { editing: true, runningName: "JHV", runningCount: "40", error: null },
    ],
    [
      "a request clears the last message while it runs",
      editing,
      { type: "requestStarted" },
      { busy: true, error: null },
    ],
    [
      "a saved running meeting ends the edit and shows what was saved",
      editing,
      { type: "runningSaved", name: "JHV 2026", memberCount: 42 },
      { editing: false, event: { ...meeting, name: "JHV 2026", member_count: 42 } },
    ],
    [
      "a change made meanwhile ends the edit and keeps the fields and the message",
      editing,
      { type: "changedMeanwhile", message: "geändert" },
      { editing: false, error: "geändert", runningName: "JHV 2026", runningCount: "42" },
    ],
    [
      "a cancelled deletion clears only the deletion date",
      editing,
      { type: "deletionCancelled" },
      { event: { ...meeting, delete_at: null } },
    ],
    [
      "the codes toggle",
      { ...editing, showCodes: true },
      { type: "codesToggled" },
      { showCodes: false },
    ],
  ])("%s", (_, before, action, changed) => {
    expect(eventDialogReducer(before, action)).toEqual({ ...before, ...changed });
  });
});
