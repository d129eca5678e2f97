import { describe, expect, it } from "vitest";
import {
  lateMovementsReportHtml,
  lateSummary,
  movementText,
  type LateMovement,
} from "./late-movements";

const movement = (over: Partial<LateMovement>): LateMovement => ({
  at: "2026-03-22T18:04:05.000Z",
  sent_at: "2026-03-22T18:30:00.000Z",
  direction: "in",
  member_number: "1004",
  first_name: "Erika",
  last_name: "Muster",
  source: "card",
  device_name: "Einlass A1B2",
  effect: "applied",
  ...over,
});

describe("movements sent later", () => {
  it.each([
    ["in", "applied", "Check-in"],
    ["out", "applied", "Check-out"],
    ["in", "unchanged", "Check-in – ohne Wirkung, war schon anwesend"],
    ["out", "unchanged", "Check-out – ohne Wirkung, war schon gegangen"],
  ] as const)("names a %s that was %s", (direction, effect, text) => {
    expect(movementText(movement({ direction, effect }))).toBe(text);
  });

  it("counts them and their doors", () => {
    expect(
      lateSummary([movement({}), movement({ device_name: "Einlass FFFF" }), movement({})]),
    ).toBe(
      "3 Buchungen wurden am Einlass offline erfasst und nachträglich übertragen (2 Einlässe); ihre Zeiten sind die des Einlasses.",
    );
  });

  it("lists them in the report at the door's Berlin time, names escaped", () => {
    const html = lateMovementsReportHtml([movement({ first_name: "<b>Eri</b>" })]);
    expect(html).toContain("Nachträglich übertragene Einlass-Buchungen (1)");
    expect(html).toContain("22.03., 19:04:05");
    expect(html).toContain("Muster, &lt;b&gt;Eri&lt;/b&gt;");
    expect(html).not.toContain("<b>Eri");
    expect(lateMovementsReportHtml([])).toBe("");
  });
});
