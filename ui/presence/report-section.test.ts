import { describe, expect, it } from "vitest";
import {
  NO_CURVE,
  NO_FINDINGS,
  presenceReportSection,
  VOTERS_ONLY_NOTE,
  type ReportFinding,
} from "./report-section";

const finding = (overrides: Partial<ReportFinding> = {}): ReportFinding => ({
  found_at: "2026-03-22T18:42:00Z",
  label: "TOP 5 <Satzung>",
  present: 17,
  required: 16,
  reached: true,
  weight_full: 15,
  weight_partial: 1.5,
  weight_none: 0,
  annotation: null,
  ...overrides,
});

const render = (html: string) => {
  const host = document.createElement("div");
  host.innerHTML = html;
  return host;
};

describe("presenceReportSection", () => {
  it("lists the findings with number, Berlin time, label, figures and weights", () => {
    const section = render(
      presenceReportSection({
        movements: [{ member_id: "a", direction: "in", at: "2026-03-22T18:00:00Z" }],
        findings: [
          finding(),
          finding({ label: null, reached: false, annotation: "vertagt", present_voting: 12 }),
        ],
        required: 16,
        finishedAt: "2026-03-22T20:00:00Z",
      }),
    );
    const rows = [...section.querySelectorAll(".presence-findings tbody tr")].map((row) =>
      [...row.querySelectorAll("td")].map((cell) => cell.textContent),
    );
    expect(rows).toEqual([
      ["1", "19:42", "TOP 5 <Satzung>", "17", "16", "beschlussfähig", "voll 15 · teils 1,5", ""],
      [
        "2",
        "19:42",
        "–",
        "17 (davon 12 stimmberechtigt)",
        "16",
        "nicht beschlussfähig",
        "voll 15 · teils 1,5",
        "vertagt",
      ],
    ]);
    expect(section.querySelector(".presence-curve svg")).not.toBeNull();
    expect(section.querySelectorAll(".presence-chart__finding")).toHaveLength(2);
  });

  it("says why a meeting without ledger has no curve, and that nothing was found", () => {
    const section = render(
      presenceReportSection({ movements: [], findings: [], required: 3, finishedAt: null }),
    );
    expect(section.querySelector(".presence-curve svg")).toBeNull();
    expect(section.textContent).toContain(NO_CURVE);
    expect(section.textContent).toContain(NO_FINDINGS);
  });

  it("draws the voters against the required count and says so when others were present", () => {
    const movements = [
      { member_id: "voter", direction: "in" as const, at: "2026-03-22T18:00:00Z" },
      {
        member_id: "guest",
        direction: "in" as const,
        at: "2026-03-22T18:05:00Z",
        counts_for_quorum: false,
      },
    ];
    const section = render(
      presenceReportSection({ movements, findings: [], required: 1, finishedAt: null }),
    );
    expect(section.textContent).toContain(VOTERS_ONLY_NOTE);
    const everyone = render(
      presenceReportSection({
        movements: movements.slice(0, 1),
        findings: [],
        required: 1,
        finishedAt: null,
      }),
    );
    expect(everyone.textContent).not.toContain(VOTERS_ONLY_NOTE);
  });
});
