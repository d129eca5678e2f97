import { describe, expect, it } from "vitest";
import { visibleRows } from "./visible-rows";

const base = {
  scrollTop: 0,
  viewportHeight: 500,
  listTop: 200,
  rowHeight: 50,
  count: 10_000,
  overscan: 5,
};

describe("visible rows of the member table", () => {
  it.each([
    ["at the top only a screenful is rendered", {}, { start: 0, end: 11 }],
    ["scrolled into the list", { scrollTop: 5200 }, { start: 95, end: 115 }],
    [
      "at the very end the range stops at the last row",
      { scrollTop: 499_800 },
      { start: 9987, end: 10_000 },
    ],
    ["a short list renders all of it", { count: 3 }, { start: 0, end: 3 }],
    ["no rows", { count: 0 }, { start: 0, end: 0 }],
    ["list scrolled out of view above", { scrollTop: 1_000_000 }, { start: 10_000, end: 10_000 }],
  ])("%s", (_case, change, expected) => {
    expect(visibleRows({ ...base, ...change })).toEqual(expected);
  });
});
