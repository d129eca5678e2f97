import { describe, expect, it } from "vitest";
import { guessMapping, headingKey } from "./column-mapping";
import { decodeFile, detectEncoding } from "./decode-file";
import { mapRows, toWire } from "./import-rows";
import { detectSeparator, parseTable } from "./parse-table";

const cp1252 = (text: string) =>
  Uint8Array.from(
    [...text].map((c) => ({ ä: 0xe4, ö: 0xf6, ü: 0xfc, ß: 0xdf, Ä: 0xc4 })[c] ?? c.charCodeAt(0)),
  );
const utf8 = (text: string) => new TextEncoder().encode(text);
/** UTF-16 code units in the given byte order, as Excel's "Unicode-Text" writes them. */
const utf16 = (text: string, order: "le" | "be") =>
  Uint8Array.from(
    [...text].flatMap((c) =>
      Array.from({ length: c.length }, (_, i) => c.charCodeAt(i)).flatMap((unit) =>
        order === "le" ? [unit & 0xff, unit >> 8] : [unit >> 8, unit & 0xff],
      ),
    ),
  );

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
    [
      "UTF-16 LE with byte-order mark",
      utf16("\uFEFFNachname\tVorname\r\nWeiß\tJürgen 🎻", "le"),
      "utf-16le",
      "Nachname\tVorname\r\nWeiß\tJürgen 🎻",
    ],
    [
      "UTF-16 BE with byte-order mark",
      utf16("\uFEFFNachname\nÖztürk", "be"),
      "utf-16be",
      "Nachname\nÖztürk",
    ],
    // "Nü" written by hand, so the helper above cannot hide a byte-order slip
    [
      "two letters in UTF-16 LE",
      Uint8Array.of(0xff, 0xfe, 0x4e, 0x00, 0xfc, 0x00),
      "utf-16le",
      "Nü",
    ],
    [
      "two letters in UTF-16 BE",
      Uint8Array.of(0xfe, 0xff, 0x00, 0x4e, 0x00, 0xfc),
      "utf-16be",
      "Nü",
    ],
    ["a byte-order mark alone", Uint8Array.of(0xff, 0xfe), "utf-16le", ""],
  ])("%s", (_name, bytes, encoding, text) => {
    expect(detectEncoding(bytes)).toBe(encoding);
    expect(decodeFile(bytes)).toEqual({ encoding, text });
  });

  it("follows the office's choice over the detection", () => {
    expect(decodeFile(utf8("Müller"), "windows-1252").text).toBe("MÃ¼ller");
  });

  it("reads Excel's Unicode text as a tab-separated table", () => {
    const bytes = utf16(
      "\uFEFFNr.\tVorname\tNachname\tStraße\r\n7\tJürgen\tWeiß\tHauptstr. 1\r\n",
      "le",
    );
    const table = parseTable(decodeFile(bytes).text);
    expect(table.separator).toBe("\t");
    expect(table.header).toEqual(["Nr.", "Vorname", "Nachname", "Straße"]);
    expect(table.rows).toEqual([{ line: 2, cells: ["7", "Jürgen", "Weiß", "Hauptstr. 1"] }]);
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
      "headers in capitals, with punctuation and spaces",
      ["MITGLIEDS-NR.", "Vor-Name", "Familien Name", "E-Mail-Adresse", "Mitgliedsart", "AKTIV"],
      { member_number: 0, first_name: 1, last_name: 2, email: 3, category: 4, active: 5 },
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

  it.each([
    ["Straße", "Strasse", "STRASSE"],
    ["Änderung", "Aenderung", "anderung"],
    ["E-Mail-Adresse", "E-Mail Adresse", "eMailAdresse"],
    ["Müller", "Mueller", "Mu\u0308ller"],
    ["Geb.-Datum", "Geb. Datum", "gebdatum"],
    ["Rene\u0301", "René", "RENE"],
  ])("spells %s, %s and %s as one heading", (...spellings) => {
    expect(new Set(spellings.map(headingKey)).size).toBe(1);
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

  describe("the office's choices for the whole file", () => {
    // the register's own numbers clash with the file's, one number twice, one too long
    const file = [
      row(2, "1001", "Max", "Muster", "", "", ""),
      row(3, "1001", "Udo", "Doppelt", "", "Vorstand", ""),
      row(4, "12345678901234567", "Lara", "Lang", "", "", "inaktiv"),
      row(5, "", "Eva", "Engel", "eva(at)example.org", "Kassenprüfer", ""),
    ];
    const wire = (renumber: boolean, defaultCategory?: string) => {
      const result = mapRows(file, mapping, ["Vorstand", "Beirat"], [], {
        renumber,
        defaultCategory,
      });
      return { wire: toWire(result.rows), problems: result.problems.map((p) => p.message) };
    };

    it.each([
      [
        "as the file has them",
        false,
        undefined,
        [
          [2, "Max", "Muster", null, "1001", null, true],
          [3, "Udo", "Doppelt", null, "1001", "Vorstand", true],
          [4, "Lara", "Lang", null, "12345678901234567", null, false],
          [5, "Eva", "Engel", "eva(at)example.org", null, "Kassenprüfer", true],
        ],
        [
          "Die Mitgliedsnummer 1001 steht schon in Zeile 2.",
          "Die Mitgliedsnummer ist länger als 16 Zeichen.",
          "Die Kategorie „Kassenprüfer“ gibt es nicht.",
          "„eva(at)example.org“ ist keine gültige E-Mail-Adresse.",
        ],
      ],
      [
        "with new numbers and a category for rows without one",
        true,
        "Beirat",
        [
          [2, "Max", "Muster", null, null, "Beirat", true],
          [3, "Udo", "Doppelt", null, null, "Vorstand", true],
          [4, "Lara", "Lang", null, null, "Beirat", false],
          [5, "Eva", "Engel", "eva(at)example.org", null, "Kassenprüfer", true],
        ],
        // the numbers are gone with their faults; an unknown category stays a fault
        [
          "Die Kategorie „Kassenprüfer“ gibt es nicht.",
          "„eva(at)example.org“ ist keine gültige E-Mail-Adresse.",
        ],
      ],
    ])("takes the rows %s", (_name, renumber, defaultCategory, expected, problems) => {
      expect(wire(renumber, defaultCategory)).toEqual({ wire: expected, problems });
    });

    it("gives the default category also when no column holds categories", () => {
      const result = mapRows(
        [row(2, "Max", "Muster")],
        guessMapping(["Vorname", "Nachname"]),
        ["Beirat"],
        [],
        { defaultCategory: "Beirat" },
      );
      expect(toWire(result.rows)).toEqual([[2, "Max", "Muster", null, null, "Beirat", true]]);
    });
  });
});
