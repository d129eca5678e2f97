import { describe, expect, it } from "vitest";
import { quorumFigures } from "./quorum-progress";

const event = (member_count: number, quorum_percentage: number, quorum_plus_one = false) => ({
  member_count,
  quorum_percentage,
  quorum_plus_one,
});

describe("quorum figures", () => {
  it.each([
    [
      "nobody required counts as reached with an empty bar",
      event(0, 50),
      0,
      { required: 0, reached: true, progress: 0 },
    ],
    [
      "plus one with no members still needs one",
      event(0, 50, true),
      0,
      { required: 1, reached: false, progress: 0 },
    ],
    ["half way", event(40, 50), 10, { required: 20, reached: false, progress: 50 }],
    ["exactly reached", event(40, 50, true), 21, { required: 21, reached: true, progress: 100 }],
    [
      "more present than required stays at 100 %",
      event(10, 50),
      9,
      { required: 5, reached: true, progress: 100 },
    ],
    ["rounded up requirement", event(15, 35), 3, { required: 6, reached: false, progress: 50 }],
  ])("%s", (_, settings, present, expected) => {
    expect(quorumFigures(settings, present)).toEqual({ present, ...expected });
  });
});
