import { describe, expect, it } from "vitest";
import {
  formatWeight,
  invalidCategoryFields,
  isPaletteColor,
  isValidWeight,
  weightToWrite,
  type VotingRight,
} from "./category-rules";

describe("weight validation", () => {
  it.each([
    [0, false],
    [0.75, false],
    [1.25, false],
    [0.5, false],
    [Number.NaN, false],
    [Number.POSITIVE_INFINITY, false],
    [1, true],
    [1.5, true],
    [2, true],
    [3.5, true],
  ])("%s → %s", (weight, valid) => {
    expect(isValidWeight(weight)).toBe(valid);
  });
});

describe("weight rule", () => {
  it.each<[string, boolean, VotingRight, number, number]>([
    ["switch off writes 1 whatever was entered", false, "full", 2, 1],
    ["switch off, partial", false, "partial", 1.5, 1],
    ["switch on, full writes the entry", true, "full", 2, 2],
    ["switch on, partial writes the entry", true, "partial", 1.5, 1.5],
    ["switch on, no voting right writes 1", true, "none", 2, 1],
  ])("%s", (_case, on, right, entered, written) => {
    expect(weightToWrite(on, right, entered)).toBe(written);
  });
});

describe("colours and weights on screen", () => {
  it("compares palette colours by exact text", () => {
    expect(isPaletteColor("#2563EB")).toBe(true);
    expect(isPaletteColor("#2563eb")).toBe(false);
    expect(isPaletteColor("#123456")).toBe(false);
  });

  it.each([
    [1, "1"],
    [1.5, "1.5"],
    ["2.0", "2"],
  ])("shows weight %s as %s", (stored, shown) => {
    expect(formatWeight(stored)).toBe(shown);
  });
});

describe("new-category form check", () => {
  it.each<[string, string, VotingRight, string, boolean, string[]]>([
    ["valid with weighting", "Vorstand", "full", "1.5", true, []],
    ["blanks are no name", "  ", "full", "1", false, ["name"]],
    ["empty name", "", "full", "1", false, ["name"]],
    ["weight 0.75 refused while shown", "Vorstand", "partial", "0.75", true, ["weight"]],
    ["empty weight refused while shown", "Vorstand", "full", "", true, ["weight"]],
    ["weight ignored with the switch off", "Vorstand", "full", "0", false, []],
    ["weight ignored without voting right", "Gast", "none", "0", true, []],
  ])("%s", (_case, name, right, weight, on, expected) => {
    expect([...invalidCategoryFields({ name, voting_right_type: right, weight }, on)]).toEqual(
      expected,
    );
  });
});
