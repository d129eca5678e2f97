import { describe, expect, it } from "vitest";
import { quorumFigures } from "./quorum-progress";

const event = (member_count: number, quorum_percentage: number, quorum_plus_one = false) => ({
  member_count,
  quorum_percentage,
  quorum_plus_one,
});
const all = (present: number) => ({ present, voting: present });

describe("quorum figures", () => {
  it.each([
    [
      "no entitled members entered: never reached, the bar stays empty",
      event(0, 50),
      all(3),
      { required: 0, reached: false, memberCountMissing: true, progress: 0 },
    ],
    [
      "plus one without entitled members is still missing its base",
      event(0, 50, true),
      all(1),
      { required: 1, reached: false, memberCountMissing: true, progress: 0 },
    ],
    [
      "half way",
      event(40, 50),
      all(10),
      { required: 20, reached: false, memberCountMissing: false, progress: 50 },
    ],
    [
      "exactly reached",
      event(40, 50, true),
      all(21),
      { required: 21, reached: true, memberCountMissing: false, progress: 100 },
    ],
    [
      "more present than required stays at 100 %",
      event(10, 50),
      all(9),
      { required: 5, reached: true, memberCountMissing: false, progress: 100 },
    ],
    [
      "rounded up requirement",
      event(15, 35),
      all(3),
      { required: 6, reached: false, memberCountMissing: false, progress: 50 },
    ],
    [
      "only voters fill the bar",
      event(4, 50),
      { present: 3, voting: 1 },
      { required: 2, reached: false, memberCountMissing: false, progress: 50 },
    ],
  ])("%s", (_, settings, presence, expected) => {
    expect(quorumFigures(settings, presence)).toEqual({
      present: presence.present,
      presentVoting: presence.voting,
      ...expected,
    });
  });
});
