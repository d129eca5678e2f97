// The check-in ledger of a meeting as a CSV file: every arrival and departure with its
// time, for minutes that must say who was present when.
import { csvCell } from "../shared/csv-cell";
import { formatBerlinDateTime } from "../shared/dates";

export interface LedgerRow {
  at: string;
  direction: "in" | "out";
  member_number: string | null;
  first_name: string;
  last_name: string;
  voting_right_type: "full" | "partial" | "none";
  voting_weight: number;
  source: "card" | "hand" | "office";
  device_name: string | null;
}

const HEADER = ["Zeit", "Bewegung", "Nr.", "Name", "Stimmrecht", "Gewicht", "Quelle", "Gerät"];
const DIRECTION = { in: "Check-In", out: "Check-Out" } as const;
const VOTING_RIGHT = {
  full: "Vollstimmrecht",
  partial: "Teilstimmrecht",
  none: "Kein Stimmrecht",
} as const;
const SOURCE = { card: "Karte", hand: "Einlass (von Hand)", office: "Büro" } as const;

const line = (cells: readonly string[]) => cells.map(csvCell).join(",");
const seconds = (at: string) => {
  const instant = new Date(at);
  const s = Number.isNaN(instant.getTime()) ? "" : String(instant.getUTCSeconds());
  return s === "" ? "" : `:${s.padStart(2, "0")}`;
};

/** The file: byte-order mark, a head line, the header and one line per movement in order. */
export function buildLedgerCsv(eventName: string, rows: readonly LedgerRow[]): string {
  const ordered = [...rows].sort((a, b) => Date.parse(a.at) - Date.parse(b.at));
  const lines = [
    line([`Tessaro Anwesenheitsverlauf – ${eventName}`]),
    "",
    line(HEADER),
    ...ordered.map((row) =>
      line([
        formatBerlinDateTime(row.at) + seconds(row.at),
        DIRECTION[row.direction],
        row.member_number ?? "",
        `${row.first_name} ${row.last_name}`,
        VOTING_RIGHT[row.voting_right_type],
        String(row.voting_weight).replace(".", ","),
        SOURCE[row.source],
        row.device_name ?? "",
      ]),
    ),
  ];
  return "\uFEFF" + lines.join("\n");
}

export function ledgerCsvFileName(event: { name: string; event_date: string }): string {
  const name = event.name.replace(/[^A-Za-z0-9]/gu, "_");
  const date = event.event_date.split("T")[0];
  return `Tessaro_${name}_${date}_Anwesenheitsverlauf.csv`;
}
