// The file's rows as members, checked before anything is sent. The server checks the
// same again (and the register's numbers, which only it knows) in the same words.
import { IMPORT_FIELDS, type ColumnMapping, type ImportField } from "./column-mapping";

export interface ImportRow {
  line: number;
  first_name: string;
  last_name: string;
  email: string;
  member_number: string;
  category: string;
  active: boolean;
}

export interface RowProblem {
  line: number;
  column: ImportField;
  message: string;
  /** An unknown category the office may choose to create. */
  category?: string;
}

const ACTIVE = new Set(["", "aktiv", "ja", "j", "x", "1", "true", "wahr", "yes", "active"]);
const INACTIVE = new Set([
  "inaktiv",
  "nein",
  "n",
  "0",
  "false",
  "falsch",
  "no",
  "inactive",
  "ausgetreten",
]);
const EMAIL = /^[^@\s]+@[^@\s]+\.[^@\s]+$/;
const utf8Length = (text: string) => new TextEncoder().encode(text).length;
// Our own exports keep cells that look like formulas as text with a leading apostrophe;
// reading such a file back gives the original value.
const GUARDED_FORMULA = /^'[=+\-@\t\r]/;
const unguard = (text: string) => (GUARDED_FORMULA.test(text) ? text.slice(1) : text);

export interface MappedRows {
  rows: ImportRow[];
  problems: RowProblem[];
  /** Rows without any value in the chosen columns. */
  blank: number;
}

/** What the office decided for the whole file, beyond its columns. */
export interface ImportChoices {
  /** The file's member numbers are left out, so the register numbers every row itself. */
  renumber?: boolean;
  /** A category of the register for every row that names none. */
  defaultCategory?: string;
}

export function mapRows(
  rows: readonly { line: number; cells: string[] }[],
  mapping: ColumnMapping,
  knownCategories: readonly string[],
  newCategories: readonly string[] = [],
  choices: ImportChoices = {},
): MappedRows {
  const known = new Set([...knownCategories, ...newCategories].map((c) => c.trim().toLowerCase()));
  const firstLine = new Map<string, number>();
  const result: MappedRows = { rows: [], problems: [], blank: 0 };
  const cell = (cells: string[], field: ImportField) => {
    const index = mapping[field];
    return index === null ? "" : unguard((cells[index] ?? "").trim());
  };

  for (const { line, cells } of rows) {
    if (IMPORT_FIELDS.every((field) => cell(cells, field) === "")) {
      result.blank++;
      continue;
    }
    const status = cell(cells, "active").toLowerCase();
    const row: ImportRow = {
      line,
      first_name: cell(cells, "first_name"),
      last_name: cell(cells, "last_name"),
      email: cell(cells, "email"),
      member_number: choices.renumber ? "" : cell(cells, "member_number"),
      category: cell(cells, "category") || (choices.defaultCategory ?? ""),
      active: !INACTIVE.has(status),
    };
    const problem = (column: ImportField, message: string, category?: string) =>
      result.problems.push({ line, column, message, ...(category ? { category } : {}) });

    if (row.first_name === "") problem("first_name", "Der Vorname fehlt.");
    if (row.last_name === "") problem("last_name", "Der Nachname fehlt.");
    if (row.category !== "" && !known.has(row.category.toLowerCase())) {
      problem("category", `Die Kategorie „${row.category}“ gibt es nicht.`, row.category);
    }
    if (row.email !== "" && !EMAIL.test(row.email)) {
      problem("email", `„${row.email}“ ist keine gültige E-Mail-Adresse.`);
    }
    if (row.member_number !== "") {
      const earlier = firstLine.get(row.member_number);
      if (utf8Length(row.member_number) > 16) {
        problem("member_number", "Die Mitgliedsnummer ist länger als 16 Zeichen.");
      } else if (earlier !== undefined) {
        problem(
          "member_number",
          `Die Mitgliedsnummer ${row.member_number} steht schon in Zeile ${earlier}.`,
        );
      } else {
        firstLine.set(row.member_number, line);
      }
    }
    if (!ACTIVE.has(status) && !INACTIVE.has(status)) {
      problem(
        "active",
        `Unbekannter Status „${cell(cells, "active")}“: erwartet „aktiv“ oder „inaktiv“.`,
      );
    }
    result.rows.push(row);
  }
  return result;
}

/** The compact form the import function takes. */
export function toWire(rows: readonly ImportRow[]): (string | number | boolean | null)[][] {
  return rows.map((row) => [
    row.line,
    row.first_name,
    row.last_name,
    row.email || null,
    row.member_number || null,
    row.category || null,
    row.active,
  ]);
}
