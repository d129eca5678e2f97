// One cell of a CSV file for spreadsheets.

// Names typed at the door reach the office's spreadsheet: a cell that starts like a
// formula is kept as text so opening the file never runs it.
const FORMULA_START = /^[=+\-@\t\r]/;

export function csvCell(value: string): string {
  const text = FORMULA_START.test(value) ? `'${value}` : value;
  return `"${text.replace(/"/g, '""')}"`;
}
