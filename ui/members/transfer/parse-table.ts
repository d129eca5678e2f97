// The rows of a CSV text, with comma, semicolon or tab between the cells.
import Papa from "papaparse";

export type Separator = "," | ";" | "\t";
export const SEPARATORS: readonly Separator[] = [";", ",", "\t"];

export interface RowTable {
  header: string[];
  /** Data rows with the file's line number (the header is line 1), or a sheet's row number. */
  rows: { line: number; cells: string[] }[];
}

export interface ParsedTable extends RowTable {
  separator: Separator;
}

/** The separator that splits the first lines most evenly into more than one cell. */
export function detectSeparator(text: string): Separator {
  const sample = text.split(/\r?\n/).slice(0, 20).join("\n");
  let best: Separator = ";";
  let bestScore = 0;
  for (const separator of SEPARATORS) {
    const { data } = Papa.parse<string[]>(sample, { delimiter: separator, skipEmptyLines: true });
    const widths = data.map((row) => row.length);
    if (widths.length === 0 || widths[0] < 2) continue;
    const consistent = widths.filter((width) => width === widths[0]).length;
    const score = consistent * 100 + widths[0];
    if (score > bestScore) {
      best = separator;
      bestScore = score;
    }
  }
  return best;
}

export function parseTable(text: string, chosen?: Separator): ParsedTable {
  const separator = chosen ?? detectSeparator(text);
  const { data } = Papa.parse<string[]>(text, { delimiter: separator });
  // Papa.parse keeps no line numbers; count the line breaks inside quoted cells too.
  const rows: { line: number; cells: string[] }[] = [];
  let line = 1;
  data.forEach((cells, index) => {
    const breaks = cells.reduce((sum, cell) => sum + (cell.match(/\n/g)?.length ?? 0), 0);
    if (index > 0 && cells.some((cell) => cell.trim() !== "")) rows.push({ line, cells });
    line += 1 + breaks;
  });
  const header = (data[0] ?? []).map((cell) => cell.trim());
  return { header, rows, separator };
}
