import { describe, expect, it } from "vitest";
import { berlinClock, countTicks, presenceChartSvg } from "./presence-chart";

const ms = (hhmm: string) => Date.parse(`2026-03-22T${hhmm}:00+01:00`);

describe("presenceChartSvg", () => {
  const svg = presenceChartSvg({
    points: [
      { at: ms("19:00"), present: 0 },
      { at: ms("19:30"), present: 4 },
      { at: ms("20:00"), present: 2 },
    ],
    required: 3,
    findings: [
      { at: ms("19:45"), reached: true },
      { at: ms("20:00"), reached: false },
    ],
    width: 240,
    height: 140,
  });
  const doc = new DOMParser().parseFromString(svg, "image/svg+xml");

  it("is a well-formed drawing", () => {
    expect(doc.querySelector("parsererror")).toBeNull();
    expect(doc.documentElement.getAttribute("viewBox")).toBe("0 0 240 140");
  });

  it("draws the count as steps from the first to the last change", () => {
    // plot 40..224 wide, 12..112 high; count axis 0..4
    expect(doc.querySelector(".presence-chart__curve")?.getAttribute("d")).toBe(
      "M40,112 H132 V12 H224 V62 H224",
    );
  });

  it("marks the required count and each finding with its number", () => {
    expect(doc.querySelector(".presence-chart__required")?.getAttribute("y1")).toBe("37");
    const markers = [...doc.querySelectorAll(".presence-chart__finding")];
    expect(markers.map((m) => [m.getAttribute("x1"), m.getAttribute("stroke")])).toEqual([
      ["178", "#16A34A"],
      ["224", "#DC2626"],
    ]);
    expect(svg).toContain(">1</text>");
    expect(svg).toContain(">2</text>");
  });

  it("labels the time axis in Berlin time", () => {
    expect(svg).toContain(">19:00</text>");
    expect(svg).toContain(">20:00</text>");
  });

  it("is empty without points", () => {
    expect(presenceChartSvg({ points: [], required: 3, findings: [] })).toBe("");
  });
});

describe("chart scales", () => {
  it.each([
    [1, [0, 1]],
    [4, [0, 1, 2, 3, 4]],
    [5, [0, 2, 4, 6]],
    [21, [0, 6, 12, 18, 24]],
  ])("count axis up to %i", (top, ticks) => {
    expect(countTicks(top)).toEqual(ticks);
  });

  it.each([
    ["2026-03-22T18:42:00Z", "19:42"],
    ["2026-07-01T17:42:00Z", "19:42"],
  ])("clock of %s in Berlin", (instant, clock) => {
    expect(berlinClock(Date.parse(instant))).toBe(clock);
  });
});
