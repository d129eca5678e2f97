import { describe, expect, it } from "vitest";
import { guessMapping } from "./column-mapping";
import { decodeFile } from "./decode-file";
import { mapRows } from "./import-rows";
import { buildMembersCsv, membersCsvFileName, type ExportedMember } from "./member-export";
import { parseTable } from "./parse-table";

const members: ExportedMember[] = [
  {
    member_number: "17",
    first_name: "Erika",
    last_name: "Müller, geb. Groß",
    email: "erika@example.org",
    is_active: true,
    member_categories: { name: "Vorstand" },
  },
  {
    member_number: "+49",
    first_name: "=1+1",
    last_name: 'Der "Chef"',
    email: null,
    is_active: false,
    member_categories: null,
  },
  {
    member_number: "1003",
    first_name: "Jürgen",
    last_name: "Weiß; Öztürk",
    email: null,
    is_active: true,
    member_categories: { name: "Kassenprüfer, gewählt" },
  },
];

describe("buildMembersCsv", () => {
  it("separates by semicolons for German Excel, with byte-order mark, quotes and formulas as text", () => {
    expect(buildMembersCsv(members)).toBe(
      "\uFEFF" +
        [
          '"Mitgliedsnummer";"Vorname";"Nachname";"E-Mail";"Kategorie";"Status"',
          '"17";"Erika";"Müller, geb. Groß";"erika@example.org";"Vorstand";"aktiv"',
          '"\'+49";"\'=1+1";"Der ""Chef""";"";"";"inaktiv"',
          '"1003";"Jürgen";"Weiß; Öztürk";"";"Kassenprüfer, gewählt";"aktiv"',
        ].join("\n"),
    );
  });

  it("imports again as the same members", () => {
    const bytes = new TextEncoder().encode(buildMembersCsv(members));
    const decoded = decodeFile(bytes);
    const table = parseTable(decoded.text);
    expect([decoded.encoding, table.separator]).toEqual(["utf-8", ";"]);
    const { rows, problems } = mapRows(table.rows, guessMapping(table.header), [
      "Vorstand",
      "Kassenprüfer, gewählt",
    ]);
    expect(problems).toEqual([]);
    expect(
      rows.map((r) => [r.member_number, r.first_name, r.last_name, r.email, r.category, r.active]),
    ).toEqual([
      ["17", "Erika", "Müller, geb. Groß", "erika@example.org", "Vorstand", true],
      ["+49", "=1+1", 'Der "Chef"', "", "", false],
      ["1003", "Jürgen", "Weiß; Öztürk", "", "Kassenprüfer, gewählt", true],
    ]);
  });
});

it("names the file after the organization and the Berlin day", () => {
  expect(membersCsvFileName("Ruderclub Süd", new Date("2026-12-16T23:30:00Z"))).toBe(
    "Tessaro_Mitglieder_Ruderclub_S_d_2026-12-17.csv",
  );
});
