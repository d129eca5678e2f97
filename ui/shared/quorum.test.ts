import { describe, expect, it } from "vitest";
import { isQuorumReached, requiredCount } from "./quorum";

describe("requiredCount", () => {
  it.each([
    { member_count: 50, quorum_percentage: 50, quorum_plus_one: false, required: 25 },
    { member_count: 50, quorum_percentage: 50, quorum_plus_one: true, required: 26 },
    { member_count: 51, quorum_percentage: 50, quorum_plus_one: false, required: 26 },
    { member_count: 7, quorum_percentage: 33, quorum_plus_one: false, required: 3 },
    { member_count: 10, quorum_percentage: 100, quorum_plus_one: false, required: 10 },
    { member_count: 0, quorum_percentage: 50, quorum_plus_one: false, required: 0 },
    { member_count: 0, quorum_percentage: 50, quorum_plus_one: true, required: 1 },
  ])("$member_count members at $quorum_percentage % (+1: $quorum_plus_one) need $required", (c) => {
    expect(requiredCount(c)).toBe(c.required);
  });
});

describe("isQuorumReached", () => {
  it.each([
    [25, 25, true],
    [24, 25, false],
    [0, 0, true],
    [30, 25, true],
  ])("%i present of %i required: %s", (present, required, reached) => {
    expect(isQuorumReached(present, required)).toBe(reached);
  });
});
