import { describe, expect, it } from "vitest";
import { boardView, MEMBER_COUNT_MISSING_TEXT, NOT_REACHED_TEXT, REACHED_TEXT } from "./board-view";

const figures = {
  name: "JHV 2026",
  present: 12,
  required: 16,
  reached: false,
  latest_finding: null,
};

describe("boardView", () => {
  it.each([
    ["short of the quorum", { present: 12, required: 16, reached: false }, 75, NOT_REACHED_TEXT],
    ["above the quorum", { present: 20, required: 16, reached: true }, 100, REACHED_TEXT],
    [
      "no entitled members entered",
      { present: 5, required: 0, reached: false, member_count_missing: true },
      0,
      MEMBER_COUNT_MISSING_TEXT,
    ],
    [
      "supporting members fill no part of the bar",
      { present: 12, present_voting: 8, required: 16, reached: false },
      50,
      NOT_REACHED_TEXT,
    ],
  ])("%s", (_name, counts, progress, state) => {
    const view = boardView({ ...figures, ...counts });
    expect(view.progress).toBe(progress);
    expect(view.state).toBe(state);
  });

  it.each([
    [{ present: 12, present_voting: 12 }, null],
    [{ present: 12 }, null],
    [{ present: 12, present_voting: 8 }, "davon 8 stimmberechtigt"],
  ])("present note of %o", (counts, note) => {
    expect(boardView({ ...figures, ...counts }).presentNote).toBe(note);
  });

  it.each([
    [null, null],
    [
      {
        found_at: "2026-03-22T18:42:10Z",
        label: "TOP 5 Satzungsänderung",
        present: 17,
        required: 16,
        reached: true,
      },
      "Letzte Feststellung 19:42 Uhr · TOP 5 Satzungsänderung · 17 anwesend, 16 erforderlich · beschlussfähig",
    ],
    [
      { found_at: "2026-07-01T17:05:00Z", label: null, present: 3, required: 16, reached: false },
      "Letzte Feststellung 19:05 Uhr · 3 anwesend, 16 erforderlich · nicht beschlussfähig",
    ],
    [
      {
        found_at: "2026-07-01T17:05:00Z",
        label: null,
        present: 5,
        present_voting: 3,
        required: 4,
        reached: false,
      },
      "Letzte Feststellung 19:05 Uhr · 5 (davon 3 stimmberechtigt) anwesend, 4 erforderlich · nicht beschlussfähig",
    ],
  ])("finding line %#", (finding, line) => {
    expect(boardView({ ...figures, latest_finding: finding }).finding).toBe(line);
  });
});
