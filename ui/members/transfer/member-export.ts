// The register as a CSV file with the columns the import reads back: UTF-8 with byte-order
// mark, every cell quoted, formulas kept as text, and semicolons between the cells, because
// Excel with German settings splits only at semicolons and shows a comma file as one column.
import { csvCell } from "../../shared/csv-cell";

export interface ExportedMember {
  member_number: string | null;
  first_name: string;
  last_name: string;
  email: string | null;
  is_active: boolean;
  member_categories: { name: string } | null;
}

const HEADER = ["Mitgliedsnummer", "Vorname", "Nachname", "E-Mail", "Kategorie", "Status"];
const line = (cells: readonly string[]) => cells.map(csvCell).join(";");

export function buildMembersCsv(members: readonly ExportedMember[]): string {
  const lines = [
    line(HEADER),
    ...members.map((m) =>
      line([
        m.member_number ?? "",
        m.first_name,
        m.last_name,
        m.email ?? "",
        m.member_categories?.name ?? "",
        m.is_active ? "aktiv" : "inaktiv",
      ]),
    ),
  ];
  return "\uFEFF" + lines.join("\n");
}

/** "Tessaro_Mitglieder_Ruderclub_2026-12-16.csv", the day in Berlin. */
export function membersCsvFileName(organizationName: string, now: Date = new Date()): string {
  const day = new Intl.DateTimeFormat("sv-SE", { timeZone: "Europe/Berlin" }).format(now);
  return `Tessaro_Mitglieder_${organizationName.replace(/[^A-Za-z0-9]/gu, "_")}_${day}.csv`;
}
