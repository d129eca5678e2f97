import { afterAll, describe, expect, it } from "vitest";
import type { MaintenanceRow } from "./event-row";
import { planMaintenance } from "./maintenance";

const HOUR = 3_600_000;
const NOW = new Date("2026-01-15T12:00:00.000Z");
const ago = (ms: number) => new Date(NOW.getTime() - ms).toISOString();

const planned = (id: string, event_date: string): MaintenanceRow => ({
  id,
  status: "planned",
  event_date,
  finished_at: null,
  delete_at: null,
});
const running = (id: string): MaintenanceRow => ({
  id,
  status: "running",
  event_date: "2026-01-15T10:00:00",
  finished_at: null,
  delete_at: null,
});
const finished = (
  id: string,
  finishedAt: string | null,
  deleteAt: string | null = null,
): MaintenanceRow => ({
  id,
  status: "finished",
  event_date: "2025-12-01T19:00:00",
  finished_at: finishedAt,
  delete_at: deleteAt,
});
/** n events finished within the last hour, a minute apart (f0 newest). */
const recentSeries = (n: number) =>
  Array.from({ length: n }, (_, i) => finished(`f${i}`, ago(HOUR - i * 60_000)));
/** n finished events, one finished each day before the newest (f0 newest). */
const finishedSeries = (n: number, newestAgo: number) =>
  Array.from({ length: n }, (_, i) => finished(`f${i}`, ago(newestAgo + i * 24 * HOUR)));

describe("maintenance decisions", () => {
  it.each<[string, MaintenanceRow[], string | null, string[]]>([
    ["nothing to do", [planned("p1", "2026-02-01T19:00:00")], null, []],
    ["one due event starts", [planned("p1", "2026-01-15T12:00:00")], "p1", []],
    [
      "two due events: only the first of the reply starts",
      [planned("p2", "2026-01-10T19:00:00"), planned("p1", "2026-01-14T19:00:00")],
      "p2",
      [],
    ],
    [
      "a running event blocks every start",
      [running("r"), planned("p1", "2026-01-10T19:00:00")],
      null,
      [],
    ],
    ["a future event waits", [planned("p1", "2026-01-15T13:01:00")], null, []],
    ["delete_at reached", [finished("f", ago(200 * HOUR), ago(1))], null, ["f"]],
    ["delete_at exactly now", [finished("f", ago(200 * HOUR), NOW.toISOString())], null, ["f"]],
    [
      "delete_at still ahead",
      [finished("f", ago(200 * HOUR), new Date(NOW.getTime() + 1000).toISOString())],
      null,
      [],
    ],
    ["10 finished: none deleted", finishedSeries(10, 100 * HOUR), null, []],
    [
      "11 finished, the oldest more than 48 h ago: it is deleted",
      finishedSeries(11, 100 * HOUR),
      null,
      ["f10"],
    ],
    [
      "11 finished, the oldest under 48 h ago: kept",
      [...recentSeries(10), finished("old", ago(48 * HOUR - 1))],
      null,
      [],
    ],
    [
      "11 finished, the oldest exactly 48 h ago: deleted",
      [...recentSeries(10), finished("old", ago(48 * HOUR))],
      null,
      ["old"],
    ],
    [
      "beyond the newest 10 without a finish time: kept",
      [...finishedSeries(10, 100 * HOUR), finished("nofinish", null)],
      null,
      [],
    ],
  ])("%s", (_case, rows, start, deletions) => {
    const plan = planMaintenance(rows, NOW);
    expect(plan.start).toBe(start);
    expect([...plan.deletions].sort()).toEqual([...deletions].sort());
  });

  it("retention and a scheduled deletion of the same event delete it once", () => {
    const rows = [...recentSeries(10), finished("old", ago(300 * HOUR), ago(HOUR))];
    expect(planMaintenance(rows, NOW).deletions).toEqual(["old"]);
  });

  it("the retention order follows the finish time, not the order of the reply", () => {
    const rows = finishedSeries(12, 100 * HOUR).reverse();
    expect(planMaintenance(rows, NOW).deletions.sort()).toEqual(["f10", "f11"]);
  });
});

// A meeting typed for 19:00 starts at 19:00 in Germany, winter and summer, whatever
// time zone the machine is set to.
describe.each(["UTC", "America/New_York", "Europe/Berlin"])(
  "a due meeting on a machine in %s",
  (zone) => {
    const original = process.env.TZ;
    afterAll(() => {
      if (original === undefined) delete process.env.TZ;
      else process.env.TZ = original;
    });

    it.each([
      ["winter, a minute early", "2026-01-22T19:00:00", "2026-01-22T17:59:00Z", false],
      ["winter, on time", "2026-01-22T19:00:00", "2026-01-22T18:00:00Z", true],
      ["summer, a minute early", "2026-07-22T19:00:00", "2026-07-22T16:59:00Z", false],
      ["summer, on time", "2026-07-22T19:00:00", "2026-07-22T17:00:00Z", true],
      [
        "clocks go forward: 03:30 a minute early",
        "2026-03-29T03:30:00",
        "2026-03-29T01:29:00Z",
        false,
      ],
      ["clocks go forward: 03:30 on time", "2026-03-29T03:30:00", "2026-03-29T01:30:00Z", true],
      ["clocks go forward: 19:00 on time", "2026-03-29T19:00:00", "2026-03-29T17:00:00Z", true],
      [
        "clocks go back: 19:00 a minute early",
        "2026-10-25T19:00:00",
        "2026-10-25T17:59:00Z",
        false,
      ],
      ["clocks go back: 19:00 on time", "2026-10-25T19:00:00", "2026-10-25T18:00:00Z", true],
      [
        "offset written with the date is ignored",
        "2026-07-22T19:00:00+01:00",
        "2026-07-22T17:00:00Z",
        true,
      ],
    ])("%s", (_case, eventDate, now, due) => {
      process.env.TZ = zone;
      const plan = planMaintenance([planned("p", eventDate)], new Date(now));
      expect(plan.start).toBe(due ? "p" : null);
    });

    it("the machine really runs in that zone", () => {
      process.env.TZ = zone;
      const offset = new Date("2026-01-22T12:00:00Z").getTimezoneOffset();
      expect(offset).toBe({ UTC: 0, "America/New_York": 300, "Europe/Berlin": -60 }[zone]);
    });
  },
);
