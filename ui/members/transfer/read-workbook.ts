// An Excel workbook's first sheet as the same table of texts a CSV file gives, so that
// everything after reading the file is one path for both.
import type { RowTable } from "./parse-table";

export const WORKBOOK_UNREADABLE =
  "Die Datei ist keine lesbare Excel-Arbeitsmappe (.xlsx). Speichere sie in Excel als .xlsx oder als CSV.";
export const WORKBOOK_EMPTY = "Die erste Tabelle der Arbeitsmappe ist leer.";
const READER_MISSING = "Die Datei konnte nicht gelesen werden.";

export type WorkbookResult = { ok: true; table: RowTable } | { ok: false; message: string };

const startsWith = (bytes: Uint8Array, signature: readonly number[]) =>
  signature.every((byte, i) => bytes[i] === byte);
const ZIP = [0x50, 0x4b, 0x03, 0x04];
// old binary .xls files and password-protected workbooks share this container
const COMPOUND_FILE = [0xd0, 0xcf, 0x11, 0xe0];
const WORKBOOK_NAME = /\.xls[xm]?$/i;

/** Whether the file is (or claims to be) a workbook rather than text. */
export function isWorkbook(bytes: Uint8Array, name: string): boolean {
  return startsWith(bytes, ZIP) || startsWith(bytes, COMPOUND_FILE) || WORKBOOK_NAME.test(name);
}

// Grouping marks would make a member number 1001 read "1,001"; up to 20 decimals keeps
// every digit a double holds and never falls back to an exponent.
const plainNumber = new Intl.NumberFormat("en-US", {
  useGrouping: false,
  maximumFractionDigits: 20,
});
const twoDigits = (n: number) => String(n).padStart(2, "0");

/**
 * A cell as the text a CSV file would hold. The reader gives dates at midnight UTC of the
 * shown day; TRUE and FALSE become status words the row check takes as active and inactive.
 */
export function cellText(value: unknown): string {
  if (value === null || value === undefined) return "";
  if (typeof value === "string") return value.trim();
  if (typeof value === "boolean") return value ? "ja" : "nein";
  if (typeof value === "number") return Number.isFinite(value) ? plainNumber.format(value) : "";
  if (value instanceof Date) {
    if (Number.isNaN(value.getTime())) return "";
    return `${twoDigits(value.getUTCDate())}.${twoDigits(value.getUTCMonth() + 1)}.${value.getUTCFullYear()}`;
  }
  // the reader gives no other kinds of value
  return "";
}

/**
 * The sheet's first row with any value is the header, the rows below it are data; each row
 * keeps its row number in the sheet so messages name the row the office sees. Null when the
 * sheet holds nothing at all.
 */
export function sheetTable(data: readonly (readonly unknown[])[]): RowTable | null {
  const texts = data.map((row) => row.map(cellText));
  const headerIndex = texts.findIndex((cells) => cells.some((cell) => cell !== ""));
  if (headerIndex < 0) return null;
  const rows: RowTable["rows"] = [];
  for (let index = headerIndex + 1; index < texts.length; index++) {
    if (texts[index].some((cell) => cell !== ""))
      rows.push({ line: index + 1, cells: texts[index] });
  }
  return { header: texts[headerIndex], rows };
}

/** Reads the first sheet; the reader is loaded only when a workbook is chosen. */
export async function readWorkbook(bytes: Uint8Array): Promise<WorkbookResult> {
  let reader: typeof import("read-excel-file/browser");
  try {
    reader = await import("read-excel-file/browser");
  } catch {
    return { ok: false, message: READER_MISSING };
  }
  let data: unknown[][];
  try {
    // a copy, so the reader gets an ArrayBuffer of exactly the file
    data = await reader.readSheet(bytes.slice().buffer);
  } catch {
    return { ok: false, message: WORKBOOK_UNREADABLE };
  }
  const table = sheetTable(data);
  return table ? { ok: true, table } : { ok: false, message: WORKBOOK_EMPTY };
}
