import writeExcelFile, { type SheetData } from "write-excel-file/node";
import { describe, expect, it } from "vitest";
import { guessMapping } from "./column-mapping";
import { mapRows } from "./import-rows";
import {
  WORKBOOK_EMPTY,
  WORKBOOK_UNREADABLE,
  cellText,
  isWorkbook,
  readWorkbook,
  sheetTable,
} from "./read-workbook";

const utc = (year: number, month: number, day: number) => new Date(Date.UTC(year, month - 1, day));

describe("cellText", () => {
  it.each([
    ["a text, trimmed", "  Weiß-Öztürk ", "Weiß-Öztürk"],
    ["an empty cell", null, ""],
    ["a member number", 1001, "1001"],
    ["a number with decimals", 12.5, "12.5"],
    ["a negative number", -3, "-3"],
    ["a large whole number, without exponent", 123456789012345680000, "123456789012345680000"],
    ["a tiny number, without exponent", 1e-7, "0.0000001"],
    ["TRUE", true, "ja"],
    ["FALSE", false, "nein"],
    ["a date", utc(2024, 3, 5), "05.03.2024"],
    ["a date late in the year", utc(1999, 12, 31), "31.12.1999"],
  ])("%s", (_name, value, text) => {
    expect(cellText(value)).toBe(text);
  });

  it("gives TRUE and FALSE in words the status check reads as active and inactive", () => {
    const mapping = guessMapping(["Vorname", "Nachname", "Status"]);
    const rows = [true, false].map((status, i) => ({
      line: i + 2,
      cells: ["Eva", "Engel", cellText(status)],
    }));
    const result = mapRows(rows, mapping, []);
    expect(result.problems).toEqual([]);
    expect(result.rows.map((row) => row.active)).toEqual([true, false]);
  });
});

describe("sheetTable", () => {
  it("takes the first filled row as header and keeps the sheet's row numbers", () => {
    expect(
      sheetTable([
        [null, null],
        ["Vorname", "Nachname"],
        ["Max", "Muster"],
        [null, "  "],
        ["Eva", 7],
      ]),
    ).toEqual({
      header: ["Vorname", "Nachname"],
      rows: [
        { line: 3, cells: ["Max", "Muster"] },
        { line: 5, cells: ["Eva", "7"] },
      ],
    });
  });

  it.each([
    ["no rows", []],
    ["only empty cells", [[null], [null, " "]]],
  ])("finds nothing in a sheet with %s", (_name, data) => {
    expect(sheetTable(data)).toBeNull();
  });
});

describe("isWorkbook", () => {
  const text = new TextEncoder().encode("Vorname;Nachname\n");
  it.each([
    ["a zip file named .xlsx", [0x50, 0x4b, 0x03, 0x04], "liste.xlsx", true],
    ["a zip file with another name", [0x50, 0x4b, 0x03, 0x04], "liste.csv", true],
    ["an old .xls file", [0xd0, 0xcf, 0x11, 0xe0], "liste.xls", true],
    ["a damaged file named .xlsx", [0x00, 0x01], "liste.XLSX", true],
    ["a CSV file", [...text], "liste.csv", false],
    ["a text file", [...text], "liste.txt", false],
  ])("%s", (_name, bytes, name, expected) => {
    expect(isWorkbook(Uint8Array.from(bytes), name)).toBe(expected);
  });
});

describe("readWorkbook", () => {
  const workbook = async (data: SheetData) => new Uint8Array(await writeExcelFile(data).toBuffer());

  it("reads the first sheet of a real workbook into the import's table", async () => {
    const bytes = await workbook([
      ["Nr.", "Vorname", "Nachname", "Eintritt", "Aktiv"],
      [1001, "Jürgen", "Weiß-Öztürk", { value: utc(2021, 4, 1), format: "dd.mm.yyyy" }, true],
      [],
      [1002, " Bärbel ", "Groß", null, false],
    ]);
    expect(isWorkbook(bytes, "mitglieder.xlsx")).toBe(true);
    const result = await readWorkbook(bytes);
    expect(result).toEqual({
      ok: true,
      table: {
        header: ["Nr.", "Vorname", "Nachname", "Eintritt", "Aktiv"],
        rows: [
          { line: 2, cells: ["1001", "Jürgen", "Weiß-Öztürk", "01.04.2021", "ja"] },
          { line: 4, cells: ["1002", "Bärbel", "Groß", "", "nein"] },
        ],
      },
    });
    if (!result.ok) return;
    const checked = mapRows(result.table.rows, guessMapping(result.table.header), []);
    expect(checked.problems).toEqual([]);
    expect(checked.rows.map((row) => [row.line, row.member_number, row.active])).toEqual([
      [2, "1001", true],
      [4, "1002", false],
    ]);
  });

  it("names an empty first sheet", async () => {
    expect(await readWorkbook(await workbook([]))).toEqual({ ok: false, message: WORKBOOK_EMPTY });
  });

  it.each([
    ["a damaged zip file", [0x50, 0x4b, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0xff, 0xff]],
    ["an old binary .xls or a password-protected workbook", [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1]],
    ["text under a workbook's name", [...new TextEncoder().encode("Vorname;Nachname")]],
    ["an empty file", []],
  ])("refuses %s with a message the office can act on", async (_name, bytes) => {
    expect(await readWorkbook(Uint8Array.from(bytes))).toEqual({
      ok: false,
      message: WORKBOOK_UNREADABLE,
    });
  });

  it("refuses a workbook cut off in the middle", async () => {
    const bytes = await workbook([["Vorname"], ["Max"]]);
    expect(await readWorkbook(bytes.subarray(0, bytes.length / 2))).toEqual({
      ok: false,
      message: WORKBOOK_UNREADABLE,
    });
  });
});
