import { describe, expect, it } from "vitest";
import { acceptRead, type AcceptedRead } from "./repeat-filter";

describe("repeat filter", () => {
  const last: AcceptedRead = { memberNumber: "1001", at: 10_000 };

  it.each([
    ["the first read", null, "1001", 10_000, true],
    ["the same number 1 ms later", last, "1001", 10_001, false],
    ["the same number 999 ms later", last, "1001", 10_999, false],
    ["the same number exactly 1,000 ms later", last, "1001", 11_000, true],
    ["the same number much later", last, "1001", 60_000, true],
    ["a different number at once", last, "1002", 10_000, true],
  ])("%s: accepted %s", (_, previous, number, now, accepted) => {
    const next = acceptRead(previous, number, now);
    expect(next).toEqual(accepted ? { memberNumber: number, at: now } : null);
  });

  it("measures from the last accepted read, not from the last dropped one", () => {
    let accepted: AcceptedRead | null = acceptRead(null, "1001", 0);
    const times = [400, 800, 1200, 1600, 2000, 2300];
    const toggles = times.filter((now) => {
      const next = acceptRead(accepted, "1001", now);
      if (next) accepted = next;
      return next !== null;
    });
    expect(toggles).toEqual([1200, 2300]);
  });
});
