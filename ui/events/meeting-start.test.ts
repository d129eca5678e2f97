import { describe, expect, it } from "vitest";
import {
  berlinInstant,
  doorOpensAt,
  isDoorOpen,
  otherRunningMessage,
  tooEarlyMessage,
} from "./meeting-start";

describe("a meeting date is a Berlin wall time", () => {
  it.each([
    ["winter", "2026-01-15T19:00:00", "2026-01-15T18:00:00.000Z"],
    ["summer", "2026-07-15T19:00:00", "2026-07-15T17:00:00.000Z"],
    ["last winter minute", "2026-03-29T01:59:00", "2026-03-29T00:59:00.000Z"],
    ["first summer hour", "2026-03-29T03:30:00", "2026-03-29T01:30:00.000Z"],
    ["back to winter", "2026-10-25T04:00:00", "2026-10-25T03:00:00.000Z"],
  ])("%s: %s is %s", (_case, wall, instant) => {
    expect(berlinInstant(wall)?.toISOString()).toBe(instant);
  });

  it("an unreadable date has no instant", () => {
    expect(berlinInstant("bald")).toBeNull();
    expect(doorOpensAt("bald", 60)).toBeNull();
  });
});

describe("the door opens from the lead time before the start", () => {
  const other = "2026-01-15T19:00:00";
  it.each([
    ["winter, before the lead time", other, 60, "2026-01-15T16:59:59Z", false],
    ["winter, at the lead time", other, 60, "2026-01-15T17:00:00Z", true],
    ["winter, inside the lead time", other, 60, "2026-01-15T17:45:00Z", true],
    ["winter, after the start", other, 60, "2026-01-16T08:00:00Z", true],
    ["summer, before the lead time", "2026-07-15T19:00:00", 60, "2026-07-15T15:59:00Z", false],
    ["summer, inside the lead time", "2026-07-15T19:00:00", 60, "2026-07-15T16:59:00Z", true],
    [
      "no lead time, just before the start",
      "2026-07-15T19:00:00",
      0,
      "2026-07-15T16:59:00Z",
      false,
    ],
    ["lead time across the clock change", "2026-03-29T03:30:00", 60, "2026-03-29T00:30:00Z", true],
  ])("%s", (_case, eventDate, lead, now, open) => {
    expect(isDoorOpen(eventDate, lead, new Date(now))).toBe(open);
  });
});

describe("messages of a start that cannot happen", () => {
  it("says from when the door opens, in Berlin time", () => {
    expect(tooEarlyMessage("JHV", "2026-07-15T19:00:00", 60)).toBe(
      "Der Einlass für „JHV“ öffnet erst am 15.07.2026, 18:00.",
    );
    expect(tooEarlyMessage("JHV", "2026-01-15T19:00:00", 30)).toBe(
      "Der Einlass für „JHV“ öffnet erst am 15.01.2026, 18:30.",
    );
  });

  it("names the meeting that runs", () => {
    expect(otherRunningMessage("Vorstandssitzung")).toBe(
      "Es läuft bereits die Veranstaltung „Vorstandssitzung“. Sie muss erst beendet werden.",
    );
  });
});
