import { describe, expect, it } from "vitest";
import { buildLedgerCsv, ledgerCsvFileName, type LedgerRow } from "./ledger-csv";

const row = (overrides: Partial<LedgerRow>): LedgerRow => ({
  at: "2026-03-22T18:05:07Z",
  direction: "in",
  member_number: "17",
  first_name: "Erika",
  last_name: "Muster",
  voting_right_type: "full",
  voting_weight: 1,
  source: "card",
  device_name: null,
  ...overrides,
});

describe("buildLedgerCsv", () => {
  it("writes every movement in time order with German words", () => {
    const csv = buildLedgerCsv("JHV 2026", [
      row({ at: "2026-03-22T18:30:00Z", direction: "out", source: "hand", device_name: "Nord" }),
      row({ voting_right_type: "partial", voting_weight: 1.5 }),
    ]);
    expect(csv).toBe(
      "\uFEFF" +
        [
          '"Tessaro Anwesenheitsverlauf – JHV 2026"',
          "",
          '"Zeit","Bewegung","Nr.","Name","Stimmrecht","Gewicht","Quelle","Gerät"',
          '"22.03.2026, 19:05:07","Check-In","17","Erika Muster","Teilstimmrecht","1,5","Karte",""',
          '"22.03.2026, 19:30:00","Check-Out","17","Erika Muster","Vollstimmrecht","1","Einlass (von Hand)","Nord"',
        ].join("\n"),
    );
  });

  it("keeps names that look like formulas as text", () => {
    const csv = buildLedgerCsv("JHV", [
      row({ first_name: "=1+1", source: "office" }),
      row({ member_number: "+49", device_name: "@Tür" }),
    ]);
    expect(csv).toContain(`"'=1+1 Muster"`);
    expect(csv).toContain(`"'+49"`);
    expect(csv).toContain(`"'@Tür"`);
    expect(csv).toContain('"Büro"');
  });

  it("has only its header for a meeting without movements", () => {
    expect(buildLedgerCsv("Leer", []).split("\n")).toHaveLength(3);
  });
});

it("names the file after the meeting and its day", () => {
  expect(ledgerCsvFileName({ name: "JHV 2026/Ü", event_date: "2026-03-22T19:00:00" })).toBe(
    "Tessaro_JHV_2026___2026-03-22_Anwesenheitsverlauf.csv",
  );
});
