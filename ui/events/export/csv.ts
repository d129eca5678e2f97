// The attendance list as a CSV file for spreadsheets.
import { csvCell } from "../../shared/csv-cell";
import { presentText } from "../../shared/quorum";
import type { ExportData, ExportEvent } from "./export-data";

export { csvCell };

export const CSV_MEDIA_TYPE = "text/csv;charset=utf-8;";
const HEADER = ["Nr.", "Name", "Kategorie", "Stimmrecht", "Status", "Check-In", "Check-Out"];

const line = (cells: readonly string[]) => cells.map(csvCell).join(",");

/** The whole file: byte-order mark, head lines, header and one line per member; no final line feed. */
export function buildCsv(event: Pick<ExportEvent, "name">, { rows, figures }: ExportData): string {
  const lines = [
    line([`Tessaro Export – ${event.name}`]),
    line([`Datum: ${figures.eventDateText}`]),
    line([
      `Anwesend: ${presentText({ present: figures.present, voting: figures.presentVoting })} / Benötigt: ${figures.required} / Gesamt: ${figures.memberCount}`,
    ]),
    "",
    line(HEADER),
    ...rows.map((row) =>
      line([
        row.number,
        row.name,
        row.category,
        row.votingRight,
        row.status,
        row.checkIn,
        row.checkOut,
      ]),
    ),
  ];
  return "\uFEFF" + lines.join("\n");
}

export function csvFileName(event: Pick<ExportEvent, "name" | "event_date">): string {
  const name = event.name.replace(/[^A-Za-z0-9]/gu, "_");
  const date = event.event_date.split("T")[0];
  return `Tessaro_${name}_${date}.csv`;
}
