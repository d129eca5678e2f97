import { describe, expect, it } from "vitest";
import { guessMapping } from "./column-mapping";
import { decodeFile, detectEncoding } from "./decode-file";
import { mapRows, toWire } from "./import-rows";
import { detectSeparator, parseTable } from "./parse-table";

const cp1252 = (text: string) =>
  Uint8Array.from(
    [...text].map((c) => ({ ä: 0xe4, ö: 0xf6, ü: 0xfc, ß: 0xdf, Ä: 0xc4 })[c] ?? c.charCodeAt(0)),
  );
const utf8 = (text: string) => new TextEncoder().encode(text);

describe("decodeFile", () => {
  it.each([
    ["UTF-8", utf8("Nachname\nMüller"), "utf-8", "Nachname\nMüller"],
    ["UTF-8 with byte-order mark", utf8("\uFEFFNachname\nMüller"), "utf-8", "Nachname\nMüller"],
    [
      "Windows-1252 with umlauts and ß",
      cp1252("Nachname\nMüller;Groß;Äbtissin"),
      "windows-1252",
      "Nachname\nMüller;Groß;Äbtissin",
    ],
    ["plain ASCII", utf8("Name\nMeier"), "utf-8", "Name\nMeier"],
  ])("%s", (_name, bytes, encoding, text) => {
    expect(detectEncoding(bytes)).toBe(encoding);
    expect(decodeFile(bytes)).toEqual({ encoding, text });
  });

  it("follows the office's choice over the detection", () => {
    expect(decodeFile(utf8("Müller"), "windows-1252").text).toBe("MÃ¼ller");
  });
});

describe("parseTable", () => {
  it.each([
    ["semicolon", "Vorname;Nachname\nMax;Muster\n", ";"],
    ["comma", "Vorname,Nachname\nMax,Muster\n", ","],
    ["tab", "Vorname\tNachname\nMax\tMuster\n", "\t"],
    [
      "semicolon with commas inside cells",
      'Name;Ort\n"Muster, Max";"Berlin, Mitte"\nEva;Bonn',
      ";",
    ],
    ["comma with semicolons inside quotes", 'Name,Notiz\nMax,"a;b;c"\nEva,"d;e"', ","],
  ])("finds the %s separator", (_name, text, separator) => {
    expect(detectSeparator(text)).toBe(separator);
  });

  it("keeps quoted separators and line breaks in their cell and counts lines like the file", () => {
    const table = parseTable(
      'Nachname;Notiz\r\n"Muster; Max";"zwei\r\nZeilen"\r\n\r\nEngel;"sagt ""hallo"""\r\n',
    );
    expect(table.header).toEqual(["Nachname", "Notiz"]);
    expect(table.rows).toEqual([
      { line: 2, cells: ["Muster; Max", "zwei\r\nZeilen"] },
      { line: 5, cells: ["Engel", 'sagt "hallo"'] },
    ]);
  });
});

describe("guessMapping", () => {
  it.each([
    [
      "German headers",
      ["Nr.", "Vorname", "Nachname", "E-Mail", "Kategorie", "Status"],
      { member_number: 0, first_name: 1, last_name: 2, email: 3, category: 4, active: 5 },
    ],
    [
      "Name counts as last name next to a first name",
      ["Name", "Vorname", "Mitgliedsnummer"],
      { last_name: 0, first_name: 1, member_number: 2, email: null, category: null, active: null },
    ],
    [
      "Nachname wins over Name",
      ["Name", "Nachname", "Mail"],
      {
        last_name: 1,
        first_name: null,
        email: 2,
        member_number: null,
        category: null,
        active: null,
      },
    ],
    [
      "unknown headers map to nothing",
      ["Spalte A", "Spalte B"],
      {
        first_name: null,
        last_name: null,
        email: null,
        member_number: null,
        category: null,
        active: null,
      },
    ],
  ])("%s", (_name, header, expected) => {
    expect(guessMapping(header)).toEqual(expected);
  });
});

describe("mapRows", () => {
  const mapping = guessMapping(["Nr.", "Vorname", "Nachname", "E-Mail", "Kategorie", "Status"]);
  const row = (line: number, ...cells: string[]) => ({ line, cells });

  it("checks every row and names line and column", () => {
    const result = mapRows(
      [
        row(2, "7", "Max", "Muster", "max@example.org", "Vorstand", "aktiv"),
        row(3, "", " ", "Leer", "", "", ""),
        row(4, "8", "Eva", "Engel", "eva(at)example.org", "Ehrenmitglieder", "inaktiv"),
        row(5, "7", "Udo", "Doppelt", "", "", "ja"),
        row(6, "12345678901234567", "Lara", "Lang", "", "", "vielleicht"),
        row(7, "", "", "", "", "", ""),
      ],
      mapping,
      ["Vorstand"],
    );
    expect(result.problems).toEqual([
      { line: 3, column: "first_name", message: "Der Vorname fehlt." },
      {
        line: 4,
        column: "category",
        message: "Die Kategorie „Ehrenmitglieder“ gibt es nicht.",
        category: "Ehrenmitglieder",
      },
      {
        line: 4,
        column: "email",
        message: "„eva(at)example.org“ ist keine gültige E-Mail-Adresse.",
      },
      {
        line: 5,
        column: "member_number",
        message: "Die Mitgliedsnummer 7 steht schon in Zeile 2.",
      },
      {
        line: 6,
        column: "member_number",
        message: "Die Mitgliedsnummer ist länger als 16 Zeichen.",
      },
      {
        line: 6,
        column: "active",
        message: "Unbekannter Status „vielleicht“: erwartet „aktiv“ oder „inaktiv“.",
      },
    ]);
    expect(result.blank).toBe(1);
    expect(result.rows.map((r) => [r.line, r.active])).toEqual([
      [2, true],
      [3, true],
      [4, false],
      [5, true],
      [6, true],
    ]);
  });

  it("accepts a category the office agreed to create, in any case", () => {
    const result = mapRows(
      [row(2, "", "Eva", "Engel", "", "EHRENMITGLIEDER", "")],
      mapping,
      [],
      ["Ehrenmitglieder"],
    );
    expect(result.problems).toEqual([]);
    expect(toWire(result.rows)).toEqual([[2, "Eva", "Engel", null, null, "EHRENMITGLIEDER", true]]);
  });
});
