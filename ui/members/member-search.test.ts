import { describe, expect, it } from "vitest";
import { searchMembers, type SearchableMember } from "./member-search";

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
