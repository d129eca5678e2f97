import { describe, expect, it } from "vitest";
import { requiredCount } from "../shared/quorum";
import { attendanceBarColor, attendancePercent } from "./figures";

describe("running event progress", () => {
  const required = requiredCount({
    member_count: 50,
    quorum_percentage: 50,
    quorum_plus_one: true,
  });

  it("requires 26 of 50 members at 50 % plus one", () => {
    expect(required).toBe(26);
  });

  it.each([
    ["26 / 26 is full and dark green", 26, 26, 100, "#16A34A"],
    ["13 / 26 is half and light green", 13, 26, 50, "#4ADE80"],
    ["more than required stays full", 30, 26, 100, "#16A34A"],
    ["required 0 is full", 0, 0, 100, "#16A34A"],
    ["nobody present", 0, 26, 0, "#4ADE80"],
  ])("%s", (_case, present, req, percent, color) => {
    expect(attendancePercent(present, req)).toBe(percent);
    expect(attendanceBarColor(present, req)).toBe(color);
  });
});
