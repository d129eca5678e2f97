import { describe, expect, it } from "vitest";
import { quorumFigures } from "../shared/quorum-progress";
import { allPresentNote, attendanceBarColor, runningCountText } from "./figures";

const event = { member_count: 50, quorum_percentage: 50, quorum_plus_one: true };

describe("running event card", () => {
  it.each([
    ["26 of 26 voters is full and dark green", event, 26, 26, 100, "#16A34A", "26 / 26", null],
    ["13 of 26 is half and light green", event, 13, 13, 50, "#4ADE80", "13 / 26", null],
    ["more than required stays full", event, 30, 30, 100, "#16A34A", "30 / 26", null],
    ["nobody present", event, 0, 0, 0, "#4ADE80", "0 / 26", null],
    [
      "members without a vote are present but fill nothing",
      event,
      30,
      13,
      50,
      "#4ADE80",
      "13 / 26",
      "stimmberechtigt · insgesamt 30 anwesend",
    ],
    [
      "no entitled members entered: never reached, empty bar",
      { ...event, member_count: 0, quorum_plus_one: false },
      4,
      4,
      0,
      "#4ADE80",
      "4 / 0",
      null,
    ],
  ])("%s", (_case, settings, present, voting, percent, color, text, note) => {
    const figures = quorumFigures(settings, { present, voting });
    expect(figures.progress).toBe(percent);
    expect(attendanceBarColor(figures)).toBe(color);
    expect(runningCountText(figures)).toBe(text);
    expect(allPresentNote(figures)).toBe(note);
  });
});
