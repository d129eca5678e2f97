import { describe, expect, it } from "vitest";
import { foldForSearch } from "../shared/search-fold";
import { createMemberSearch, searchMembers, type SearchableMember } from "./member-search";

const member = (
  last_name: string,
  first_name: string,
  email: string | null,
  member_number: string | null,
): SearchableMember => ({
  first_name,
  last_name,
  email,
  member_number,
});

// Ordered by last name, as the load returns them.
const register = [
  member("Bäcker", "Jürgen", "juergen@verein.de", "1001"),
  member("Müller", "Anna", null, "1002"),
  member("Özdemir", "Selin", "selin@example.org", null),
  member("Schulz", "Ömer", null, null),
];

const names = (found: readonly SearchableMember[]) => found.map((m) => m.last_name);

describe("member search", () => {
  it.each([
    ["empty text shows everyone in load order", "", ["Bäcker", "Müller", "Özdemir", "Schulz"]],
    ["capitals find lower-case letters", "MÜLL", ["Müller"]],
    ["umlauts match regardless of case", "ÖZ", ["Özdemir"]],
    ["first names are searched", "jürgen", ["Bäcker"]],
    ["e-mail is searched", "EXAMPLE.ORG", ["Özdemir"]],
    ["member number is searched", "100", ["Bäcker", "Müller"]],
    ["several matches keep the order by last name", "er", ["Bäcker", "Müller", "Schulz"]],
    ["a missing e-mail or number never matches", "null", []],
    ["the text is not trimmed", " anna", []],
    ["nothing matches", "zzz", []],
    ["no match across two fields", "jürgen\njuergen", []],
    ["the end of one field and the start of the next do not join", "annamüller", []],
  ])("%s", (_case, text, expected) => {
    expect(names(searchMembers(register, text))).toEqual(expected);
  });
});

describe("member search across the spellings of German names", () => {
  const spellings = [
    member("Müller", "Jürgen", "j.mueller@verein.de", "2001"),
    member("Mueller", "Anna", null, "2002"),
    member("Strauß", "Käthe", null, null),
    member("Strauss", "Ömer", "oemer@example.org", null),
    member("Miller", "Hans", null, null),
  ];
  it.each([
    ["the umlaut as typed", "Müller", ["Müller", "Mueller"]],
    ["the umlaut written out", "mueller", ["Müller", "Mueller"]],
    ["the umlaut without its dots", "muller", ["Müller", "Mueller"]],
    ["capitals written out", "MUELLER", ["Müller", "Mueller"]],
    ["ß as ss", "strauss", ["Strauß", "Strauss"]],
    ["ss as ß", "STRAUß", ["Strauß", "Strauss"]],
    ["a first name without dots", "jurgen", ["Müller"]],
    ["a first name written out", "kaethe", ["Strauß"]],
    ["an e-mail address with the umlaut typed", "j.müller@", ["Müller"]],
    ["an e-mail address found by the written-out name", "oemer@", ["Strauss"]],
    ["a different vowel is another name", "miller", ["Miller"]],
  ])("%s: %s", (_case, text, expected) => {
    expect(names(searchMembers(spellings, text))).toEqual(expected);
  });
});

// The search as it was before it kept its index or narrowed: each member's fields joined and
// folded afresh for every text.
function foldingSearch(members: readonly SearchableMember[], text: string) {
  if (text === "") return members;
  const needle = foldForSearch(text);
  if (needle.includes("\n")) return [];
  return members.filter((m) =>
    foldForSearch(
      [m.first_name, m.last_name, m.email, m.member_number]
        .filter((field): field is string => typeof field === "string")
        .join("\n"),
    ).includes(needle),
  );
}

describe("the prepared search finds what folding every member afresh finds", () => {
  const mixed = [
    member("Bäcker", "Jürgen", "juergen@verein.de", "1001"),
    member("Becker", "Jurgen", "JB@Verein.DE", "01001"),
    member("Müller", "Anna", null, "1002"),
    member("Mueller", "Änne", "aenne.mueller@example.org", "1002-B"),
    member("Muller", "Ole", null, null),
    member("Özdemir", "Selin", "selin@example.org", null),
    member("Oezdemir", "Öner", null, "7"),
    member("Strauß", "Käthe", null, null),
    member("Strauss", "Kaethe", "strauss@verein.de", "1003"),
    member("Weiß", "Hélène", "helene@example.org", "1004"),
    member("Weiss-Schäfer", "Ülrich", null, "ÜB-5"),
    member("Schulz", "Ömer", null, null),
    member("Großmann", "Uwe", "gross@verein.de", "100000"),
    member("Οδυσσέας", "ΣΟΦΟΣ", null, null),
  ];
  const texts = [
    ...["", "ü", "ue", "u", "Ü", "UE", "ä", "ae", "a", "ö", "oe", "o", "ß", "ss", "SS", "ẞ"],
    ...["müller", "mueller", "muller", "MÜLLER", "Mueller", "strauß", "strauss", "STRAUSS"],
    ...["weiß", "weiss", "weis", "schäfer", "schafer", "weiss-sch", "hélène", "helene", "HELENE"],
    ...["käthe", "kaethe", "kathe", "jürgen", "jurgen", "juergen", "öner", "oner", "oener"],
    ...["1001", "100", "10", "0", "01001", "1002-b", "ü b", "üb-5", "ub-5", "100000", "7"],
    ...["@verein", "VEREIN.DE", "example.org", "jb@", "aenne.m", "änne.m", ".", "-"],
    ...["σοφος", "σοφοσ", "ΣΟΦΟΣ", "οδυσσεας", "Οδυσσέας"],
    ...[" ", " anna", "anna ", "annamüller", "jürgen\njuergen", "\n", "null", "zzz", "e\u0301"],
  ];

  it.each(texts)("%j", (text) => {
    const expected = names(foldingSearch(mixed, text));
    expect(names(createMemberSearch(mixed)(text))).toEqual(expected);
    const prepared = createMemberSearch(mixed);
    prepared.prepare();
    expect(names(prepared(text))).toEqual(expected);
  });

  it("gives the same answers keystroke by keystroke, forwards, backwards and replaced", () => {
    const search = createMemberSearch(mixed);
    const typed: string[] = [];
    for (const word of ["mueller", "strauß", "1002-b", "weiss-schäfer", "öner"]) {
      for (let i = 1; i <= word.length; i++) typed.push(word.slice(0, i));
      for (let i = word.length - 1; i >= 0; i--) typed.push(word.slice(0, i));
    }
    typed.push("ue", "u", "ü", "üb", "b", "be", "bä", "bäc", "x", "", "ss", "ß", "sß");
    for (const text of typed) {
      expect([text, names(search(text))]).toEqual([text, names(foldingSearch(mixed, text))]);
    }
  });

  it("answers an erased letter with what the text found before, and a text longer than the kept trail rightly", () => {
    const search = createMemberSearch(mixed);
    const typed = ["m", "mu", "mue", "muel"].map((text) => search(text));
    expect(search("mue")).toBe(typed[2]);
    expect(search("mu")).toBe(typed[1]);
    // "mü" folds as "mu" does: the same answer
    expect(search("mü")).toBe(typed[1]);
    expect(names(search("mul"))).toEqual(names(foldingSearch(mixed, "mul")));
    expect(search("m")).toBe(typed[0]);

    const long = `weiss-schäfer${"x".repeat(60)}`;
    const steps: string[] = [];
    for (let i = 1; i <= long.length; i++) steps.push(long.slice(0, i));
    for (let i = long.length - 1; i >= 0; i--) steps.push(long.slice(0, i));
    for (const text of steps) {
      expect([text, names(search(text))]).toEqual([text, names(foldingSearch(mixed, text))]);
    }
  });

  it("keeps the list's order and finds every member of a large register", () => {
    const first = ["Anna", "Jürgen", "Özlem", "Mößbauer", "Ülrich", "Käthe"];
    const last = ["Müller", "Schmidt", "Schäfer", "Weiß", "Köhler", "Groß", "Krämer"];
    const register = Array.from({ length: 3000 }, (_, i) =>
      member(
        last[(i * 13) % last.length] + (i % 3 === 0 ? `-${last[i % 5]}` : ""),
        first[(i * 7) % first.length],
        i % 4 === 0 ? null : `mitglied${i}@verein.example`,
        String(100000 + i),
      ),
    );
    const search = createMemberSearch(register);
    for (const text of [
      "m",
      "mu",
      "mue",
      "muel",
      "mueller",
      "schmidt-",
      "102",
      "1029",
      "ö",
      "oe",
    ]) {
      const found = search(text);
      expect(found).toEqual(foldingSearch(register, text));
      expect(
        found.every((m, k) => k === 0 || register.indexOf(found[k - 1]) < register.indexOf(m)),
      ).toBe(true);
    }
    expect(search("")).toBe(register);
  });
});
