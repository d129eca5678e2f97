import { describe, expect, it } from "vitest";
import { peakPresence, presenceCurve, type LedgerMovement } from "./presence-curve";

const at = (hhmm: string) => `2026-03-22T${hhmm}:00+01:00`;
const ms = (hhmm: string) => Date.parse(at(hhmm));
const move = (member: string, direction: "in" | "out", hhmm: string): LedgerMovement => ({
  member_id: member,
  direction,
  at: at(hhmm),
});

describe("presenceCurve", () => {
  const cases: {
    name: string;
    movements: LedgerMovement[];
    span?: { start?: string; end?: string };
    points: [string, number][];
  }[] = [
    { name: "no movements give no curve", movements: [], span: { end: "21:00" }, points: [] },
    {
      name: "one member who stays, framed by the meeting",
      movements: [move("a", "in", "19:05")],
      span: { start: "19:00", end: "21:00" },
      points: [
        ["19:00", 0],
        ["19:05", 1],
        ["21:00", 1],
      ],
    },
    {
      name: "overlapping stays, and a return",
      movements: [
        move("a", "in", "19:00"),
        move("b", "in", "19:10"),
        move("a", "out", "19:20"),
        move("b", "out", "19:30"),
        move("a", "in", "19:40"),
      ],
      points: [
        ["19:00", 1],
        ["19:10", 2],
        ["19:20", 1],
        ["19:30", 0],
        ["19:40", 1],
      ],
    },
    {
      name: "movements at one instant are one step; an arrival and a departure there cancel",
      movements: [
        move("a", "in", "19:00"),
        move("b", "in", "19:10"),
        move("c", "in", "19:10"),
        move("a", "out", "19:15"),
        move("d", "in", "19:15"),
      ],
      points: [
        ["19:00", 1],
        ["19:10", 3],
      ],
    },
    {
      name: "without a finish time the curve ends at its last change",
      movements: [move("a", "in", "19:00"), move("a", "out", "20:00")],
      span: { start: "18:30" },
      points: [
        ["18:30", 0],
        ["19:00", 1],
        ["20:00", 0],
      ],
    },
    {
      name: "early arrivals before the start open the curve with their count",
      movements: [move("a", "in", "18:40"), move("b", "in", "18:50"), move("b", "out", "19:30")],
      span: { start: "19:00", end: "20:00" },
      points: [
        ["19:00", 2],
        ["19:30", 1],
        ["20:00", 1],
      ],
    },
    {
      name: "a second check-in of a present member changes nothing",
      movements: [move("a", "in", "19:00"), move("a", "in", "19:05"), move("a", "out", "19:10")],
      points: [
        ["19:00", 1],
        ["19:10", 0],
      ],
    },
  ];

  it.each(cases)("$name", ({ movements, span, points }) => {
    const curve = presenceCurve(movements, {
      start: span?.start ? new Date(ms(span.start)) : undefined,
      end: span?.end ? new Date(ms(span.end)) : undefined,
    });
    expect(curve).toEqual(points.map(([time, present]) => ({ at: ms(time), present })));
  });

  it("orders movements by time, whatever order they come in", () => {
    const curve = presenceCurve([move("a", "out", "19:30"), move("a", "in", "19:00")]);
    expect(curve).toEqual([
      { at: ms("19:00"), present: 1 },
      { at: ms("19:30"), present: 0 },
    ]);
  });

  it("knows the peak", () => {
    expect(peakPresence([])).toBe(0);
    expect(peakPresence(presenceCurve([move("a", "in", "19:00"), move("b", "in", "19:01")]))).toBe(
      2,
    );
  });
});
