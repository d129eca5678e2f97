import { describe, expect, it } from "vitest";
import { formatBerlinDate, formatBerlinDateTime, formatMeetingDate, isMeetingDue } from "./dates";

describe("formatMeetingDate", () => {
  it.each([
    ["2026-03-22T18:00:00", "22.03.2026, 18:00"],
    ["2026-07-22T19:00:00", "22.07.2026, 19:00"],
    ["2026-07-22T19:00:00+01:00", "22.07.2026, 19:00"],
    ["2026-01-05T07:05:00", "05.01.2026, 07:05"],
    ["2026-01-05", "05.01.2026"],
    ["2026-01-05T00:00:00+01:00", "05.01.2026"],
    ["2026-01-05T00:01:00+01:00", "05.01.2026, 00:01"],
    ["", "–"],
    [null, "–"],
    ["kein Datum", "–"],
  ])("%s → %s", (text, shown) => {
    expect(formatMeetingDate(text)).toBe(shown);
  });
});

describe("formatBerlinDateTime", () => {
  it.each([
    ["2026-03-14T18:05:00Z", "14.03.2026, 19:05"],
    ["2026-07-14T18:05:00Z", "14.07.2026, 20:05"],
    ["2026-12-31T23:30:00Z", "01.01.2027, 00:30"],
    ["2026-03-29T00:59:00Z", "29.03.2026, 01:59"],
    ["2026-03-29T01:00:00Z", "29.03.2026, 03:00"],
    [null, "–"],
    ["Unsinn", "–"],
  ])("%s → %s", (value, shown) => {
    expect(formatBerlinDateTime(value)).toBe(shown);
  });

  it("shows only the day on request", () => {
    expect(formatBerlinDate("2026-12-31T23:30:00Z")).toBe("01.01.2027");
  });
});

describe("isMeetingDue compares with the wall time in Berlin", () => {
  it.each([
    // winter: Berlin = UTC+1
    ["2026-01-22T19:00:00", "2026-01-22T17:59:00Z", false],
    ["2026-01-22T19:00:00", "2026-01-22T18:00:00Z", true],
    // summer: Berlin = UTC+2
    ["2026-07-22T19:00:00", "2026-07-22T16:59:00Z", false],
    ["2026-07-22T19:00:00", "2026-07-22T17:00:00Z", true],
    // the change days
    ["2026-03-29T03:30:00", "2026-03-29T01:29:00Z", false],
    ["2026-03-29T03:30:00", "2026-03-29T01:30:00Z", true],
    ["2026-10-25T02:30:00", "2026-10-25T00:29:00Z", false],
    ["2026-10-25T02:30:00", "2026-10-25T00:30:00Z", true],
    ["", "2026-10-25T00:30:00Z", false],
  ])("%s at %s: %s", (eventDate, now, due) => {
    expect(isMeetingDue(eventDate, new Date(now))).toBe(due);
  });
});
