import { describe, expect, it } from "vitest";
import {
  attendanceOf,
  groupAttendance,
  matchesSearch,
  votingMark,
  votingRightLabel,
} from "./attendance";
import type { CheckinRow, MemberEntry } from "./types";

function member(
  id: string,
  firstName: string,
  lastName: string,
  memberNumber: string | null,
): MemberEntry {
  return {
    id,
    firstName,
    lastName,
    memberNumber,
    categoryId: null,
    categoryName: null,
    votingRightType: null,
    provisional: false,
  };
}

const members = [
  member("a", "Anna", "Albers", "1001"),
  member("b", "Bernd", "Brandt", "1002"),
  member("c", "Clara", "Conrad", null),
  member("d", "Dora", "Dahl", "2010"),
];
const checkins: CheckinRow[] = [
  { event_id: "e", member_id: "a", is_present: true },
  { event_id: "e", member_id: "b", is_present: false },
  { event_id: "e", member_id: "x", is_present: true },
];
const ids = (list: MemberEntry[]) => list.map((m) => m.id);

describe("attendance of a member", () => {
  it("follows the first record of the member", () => {
    expect(attendanceOf("a", checkins)).toBe("in");
    expect(attendanceOf("b", checkins)).toBe("out");
    expect(attendanceOf("c", checkins)).toBe("absent");
    expect(
      attendanceOf("b", [...checkins, { event_id: "e", member_id: "b", is_present: true }]),
    ).toBe("out");
  });
});

describe("search and grouping", () => {
  it.each([
    ["empty search matches everyone", "", ["a"], ["b"], ["c", "d"], 4],
    ["first name, any case", "ANNA", ["a"], [], [], 1],
    ["part of a first or last name", "ra", [], ["b"], ["c", "d"], 3],
    ["member number", "100", ["a"], ["b"], [], 2],
    ["number digits inside the number", "01", ["a"], [], ["d"], 2],
    ["a member without number matches by name only", "conrad", [], [], ["c"], 1],
    ["nobody", "zzz", [], [], [], 0],
  ])("%s", (_, search, checkedIn, checkedOut, absent, matching) => {
    const groups = groupAttendance(members, checkins, search);
    expect(ids(groups.checkedIn)).toEqual(checkedIn);
    expect(ids(groups.checkedOut)).toEqual(checkedOut);
    expect(ids(groups.absent)).toEqual(absent);
    expect(groups.matching).toBe(matching);
  });

  it("keeps the list order inside each group", () => {
    const provisional = { ...member("p", "Paul", "Anfang", "3001"), provisional: true };
    expect(ids(groupAttendance([...members, provisional], [], "").absent)).toEqual([
      "a",
      "b",
      "c",
      "d",
      "p",
    ]);
  });
});

describe("search by the spellings of German names", () => {
  const door = [
    member("m", "Jürgen", "Müller", "4711"),
    member("s", "Hans", "Strauß", "4712"),
    member("k", "Käthe", "Schäfer", null),
    member("n", "Nele", "Mueller", "4713"),
  ];
  it.each([
    ["umlaut as typed", "Müller", ["m", "n"]],
    ["umlaut written out", "mueller", ["m", "n"]],
    ["umlaut without its dots", "muller", ["m", "n"]],
    ["a written-out name found by its umlaut", "MÜLLER", ["m", "n"]],
    ["ß as ss", "strauss", ["s"]],
    ["ss found as ß", "Strauß", ["s"]],
    ["first name without dots", "jurgen", ["m"]],
    ["first name written out, capitals", "KAETHE", ["k"]],
    ["part of a name while typing", "schae", ["k"]],
    ["member number", "4712", ["s"]],
    ["a different vowel is another name", "miller", []],
    ["no match across the first and last name", "jürgenmüller", []],
  ])("%s: %s", (_case, search, found) => {
    expect(door.filter((m) => matchesSearch(m, search)).map((m) => m.id)).toEqual(found);
  });
});

describe("voting right", () => {
  it.each([
    ["full", "full", "Vollstimmrecht"],
    ["partial", "partial", "Teilstimmrecht"],
    ["weighted", "partial", "Kein Stimmrecht"],
    ["none", null, "Kein Stimmrecht"],
    [null, null, "Stimmberechtigt (ohne Kategorie)"],
  ] as const)("%s: list mark %s, dialog %s", (type, mark, label) => {
    expect(votingMark(type)).toBe(mark);
    expect(votingRightLabel(type).text).toBe(label);
  });
});
