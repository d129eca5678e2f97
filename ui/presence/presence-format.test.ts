import { describe, expect, it } from "vitest";
import {
  clockWithSeconds,
  defaultQueryTime,
  formatWeight,
  instantOfTimeField,
  noLedgerText,
  timeFieldValue,
  weightRows,
  weightSummary,
} from "./presence-format";

describe("voting weights", () => {
  it.each<[number | string, string]>([
    [0, "0"],
    [3, "3"],
    [1.5, "1,5"],
    ["2.50", "2,5"],
    [0.1 + 0.2, "0,3"],
    ["abc", "–"],
  ])("weight %s reads %s", (value, text) => {
    expect(formatWeight(value)).toBe(text);
  });

  it.each([
    [
      { full: 3, partial: 1.5, none: 2 },
      "Vollstimmrecht 3 · Teilstimmrecht 1,5 · Kein Stimmrecht 2",
    ],
    [{ full: 0, partial: 0.5, none: 0 }, "Teilstimmrecht 0,5"],
    [{ full: 0, partial: 0, none: 0 }, "keine Stimmgewichte anwesend"],
  ])("summary of %o", (weights, text) => {
    expect(weightSummary(weights)).toBe(text);
  });

  it("lists every voting-right type, zeros included", () => {
    expect(weightRows({ full: 2, partial: 0, none: 1 })).toEqual([
      { type: "full", name: "Vollstimmrecht", sum: "2" },
      { type: "partial", name: "Teilstimmrecht", sum: "0" },
      { type: "none", name: "Kein Stimmrecht", sum: "1" },
    ]);
  });
});

describe("times", () => {
  const now = new Date("2026-03-22T19:10:00Z");

  it.each<[string, { status: string; finished_at: string | null }, string]>([
    ["running: now", { status: "running", finished_at: null }, "2026-03-22T19:10:00.000Z"],
    [
      "finished: its end",
      { status: "finished", finished_at: "2026-03-22T18:30:00Z" },
      "2026-03-22T18:30:00.000Z",
    ],
    [
      "finished without end: now",
      { status: "finished", finished_at: null },
      "2026-03-22T19:10:00.000Z",
    ],
    [
      "finished with an unreadable end: now",
      { status: "finished", finished_at: "x" },
      "2026-03-22T19:10:00.000Z",
    ],
  ])("default query time, %s", (_case, event, expected) => {
    expect(defaultQueryTime(event, now).toISOString()).toBe(expected);
  });

  it.each([
    ["winter", "2026-03-22T18:42:05Z", "2026-03-22T19:42:05"],
    ["summer", "2026-07-01T17:42:05Z", "2026-07-01T19:42:05"],
    ["past midnight in Berlin", "2026-12-31T23:30:00Z", "2027-01-01T00:30:00"],
  ])("field value and back, %s", (_case, instant, field) => {
    expect(timeFieldValue(new Date(instant))).toBe(field);
    expect(instantOfTimeField(field)?.toISOString()).toBe(new Date(instant).toISOString());
  });

  it.each([
    ["without seconds", "2026-03-22T19:42", "2026-03-22T18:42:00.000Z"],
    ["with fractions", "2026-03-22T19:42:05.5", "2026-03-22T18:42:05.000Z"],
    ["empty", "", null],
    ["half typed", "2026-03-22T", null],
  ])("field %s", (_case, field, expected) => {
    expect(instantOfTimeField(field)?.toISOString() ?? null).toBe(expected);
  });

  it("clock with seconds in Berlin time", () => {
    expect(clockWithSeconds("2026-03-22T18:42:05Z")).toBe("19:42:05");
    expect(clockWithSeconds("nonsense")).toBe("–");
  });
});

describe("meetings without a ledger", () => {
  it("tell finished meetings from running ones", () => {
    expect(noLedgerText("finished")).toMatch(/keinen Verlauf/);
    expect(noLedgerText("running")).toMatch(/noch keine Ankunft/);
  });
});
