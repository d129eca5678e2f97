import { describe, expect, it } from "vitest";
import {
  buildEventDate,
  EMPTY_EDITOR,
  editorFromEvent,
  editorProblem,
  plusOneHint,
  splitEventDate,
  valuesFromEditor,
} from "./event-editor";
import {
  daysUntilDeletion,
  deletionLine,
  deletionMoment,
  groupEvents,
  retentionNotice,
} from "./event-list";
import type { EventRow } from "./event-row";

const event = (over: Partial<EventRow>): EventRow => ({
  id: "e",
  organization_id: "o",
  name: "JHV",
  description: null,
  location: null,
  event_date: "2026-03-22T19:00:00",
  quorum_percentage: 50,
  quorum_plus_one: false,
  member_count: 0,
  status: "planned",
  is_active: false,
  event_code: "ABC123",
  board_id: "BRD123",
  board_pin: "1234",
  checkin_id: "CHK123",
  checkin_pin: "5678",
  finished_at: null,
  delete_at: null,
  ...over,
});

describe("event date text", () => {
  it.each([
    ["2026-03-22", "19:00", "2026-03-22T19:00:00+01:00"],
    ["2026-07-22", "19:00", "2026-07-22T19:00:00+01:00"],
    ["2026-07-22", "", "2026-07-22T00:00:00+01:00"],
  ])("%s %j → %s", (date, time, text) => {
    expect(buildEventDate(date, time)).toBe(text);
  });

  it.each([
    ["2026-03-22T19:00:00", "2026-03-22", "19:00"],
    ["2026-07-22T07:05:00", "2026-07-22", "07:05"],
    ["2026-07-22T19:00:00+01:00", "2026-07-22", "19:00"],
    ["2026-07-22", "2026-07-22", ""],
    ["2026-07-22T00:00:00+01:00", "2026-07-22", ""],
  ])("%s fills the editor with %s and %j", (text, date, time) => {
    expect(splitEventDate(text)).toEqual({ date, time });
  });

  it.each([
    "2026-01-10T18:30:00",
    "2026-07-10T18:30:00",
    "2026-10-25T02:30:00",
    "2026-10-25T00:00:00",
  ])("saving %s unchanged keeps its wall time", (stored) => {
    const values = valuesFromEditor(editorFromEvent(event({ event_date: stored })));
    expect(values.event_date.slice(0, 19)).toBe(stored);
  });
});

describe("editor values", () => {
  it("stores empty texts as null and empty numbers as 0", () => {
    const values = valuesFromEditor({
      ...EMPTY_EDITOR,
      name: "JHV",
      date: "2026-05-01",
      description: "  ",
      location: "",
      memberCount: "",
    });
    expect(values).toEqual({
      name: "JHV",
      description: null,
      location: null,
      event_date: "2026-05-01T00:00:00+01:00",
      quorum_percentage: 50,
      quorum_plus_one: false,
      member_count: 0,
    });
  });

  it.each([
    [{ name: "" }, "Bitte gib einen Namen ein."],
    [{ date: "" }, "Bitte gib ein Datum ein."],
    [{ quorumPercentage: "0" }, "Das Quorum muss eine ganze Zahl von 1 bis 100 sein."],
    [{ quorumPercentage: "101" }, "Das Quorum muss eine ganze Zahl von 1 bis 100 sein."],
    [{ quorumPercentage: "" }, "Das Quorum muss eine ganze Zahl von 1 bis 100 sein."],
    [{ memberCount: "-1" }, "Die Zahl der Stimmberechtigten muss eine ganze Zahl ab 0 sein."],
    [{ memberCount: "2.5" }, "Die Zahl der Stimmberechtigten muss eine ganze Zahl ab 0 sein."],
    [{ memberCount: "" }, null],
    [{}, null],
  ])("%j → %s", (change, problem) => {
    expect(editorProblem({ ...EMPTY_EDITOR, name: "JHV", date: "2026-05-01", ...change })).toBe(
      problem,
    );
  });

  it.each([
    ["0", "50", null],
    ["", "50", null],
    ["25", "50", " Ohne +1: 13, mit +1: 14 nötig."],
    ["40", "50", " Ohne +1: 20, mit +1: 21 nötig."],
    ["15", "35", " Ohne +1: 6, mit +1: 7 nötig."],
  ])("the +1 hint for %s members at %s %%", (memberCount, quorumPercentage, hint) => {
    expect(plusOneHint({ memberCount, quorumPercentage })).toBe(hint);
  });
});

describe("list", () => {
  it("groups by status and keeps the list order", () => {
    const list = [
      event({ id: "a", status: "planned" }),
      event({ id: "b", status: "finished" }),
      event({ id: "c", status: "running" }),
      event({ id: "d", status: "planned" }),
    ];
    const groups = groupEvents(list);
    expect(groups.running.map((e) => e.id)).toEqual(["c"]);
    expect(groups.planned.map((e) => e.id)).toEqual(["a", "d"]);
    expect(groups.finished.map((e) => e.id)).toEqual(["b"]);
  });

  it.each([
    [7, null],
    [8, { level: "near", text: "⚠️ Hinweis: 8 von maximal 10 beendeten Events gespeichert." }],
    [9, { level: "near", text: "⚠️ Hinweis: 9 von maximal 10 beendeten Events gespeichert." }],
    [
      10,
      {
        level: "full",
        text: "⚠️ Maximale Anzahl beendeter Events erreicht (10/10). Älteste Events werden nach 48h automatisch gelöscht.",
      },
    ],
    [
      12,
      {
        level: "full",
        text: "⚠️ Maximale Anzahl beendeter Events erreicht (12/10). Älteste Events werden nach 48h automatisch gelöscht.",
      },
    ],
  ])("retention notice with %i finished", (count, notice) => {
    expect(retentionNotice(count)).toEqual(notice);
  });

  const now = new Date("2026-04-01T10:00:00.000Z");
  it.each([
    ["right after scheduling", deletionMoment(now), now, 90],
    ["one millisecond later", deletionMoment(now), new Date(now.getTime() + 1), 90],
    [
      "a day and a millisecond later",
      deletionMoment(now),
      new Date(now.getTime() + 86_400_001),
      89,
    ],
    ["an hour before", "2026-04-01T11:00:00.000Z", now, 1],
    ["exactly due", "2026-04-01T10:00:00.000Z", now, 0],
  ])("countdown %s", (_case, deleteAt, at, days) => {
    expect(daysUntilDeletion(deleteAt, at)).toBe(days);
  });

  it("scheduling puts the deletion 90 days ahead and says so", () => {
    expect(deletionMoment(now)).toBe("2026-06-30T10:00:00.000Z");
    expect(deletionLine(deletionMoment(now), now)).toBe("🗑 Wird in 90 Tagen gelöscht");
  });
});
