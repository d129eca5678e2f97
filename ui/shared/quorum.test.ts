import { describe, expect, it } from "vitest";
import {
  countsForQuorum,
  isQuorumReached,
  presenceOf,
  presentText,
  requiredCount,
  stillMissingText,
} from "./quorum";

const event = (member_count: number, quorum_percentage = 50, quorum_plus_one = false) => ({
  member_count,
  quorum_percentage,
  quorum_plus_one,
});

describe("requiredCount", () => {
  it.each([
    { member_count: 50, quorum_percentage: 50, quorum_plus_one: false, required: 25 },
    { member_count: 50, quorum_percentage: 50, quorum_plus_one: true, required: 26 },
    { member_count: 51, quorum_percentage: 50, quorum_plus_one: false, required: 26 },
    { member_count: 7, quorum_percentage: 33, quorum_plus_one: false, required: 3 },
    { member_count: 10, quorum_percentage: 100, quorum_plus_one: false, required: 10 },
    { member_count: 0, quorum_percentage: 50, quorum_plus_one: false, required: 0 },
    { member_count: 0, quorum_percentage: 50, quorum_plus_one: true, required: 1 },
  ])("$member_count members at $quorum_percentage % (+1: $quorum_plus_one) need $required", (c) => {
    expect(requiredCount(c)).toBe(c.required);
  });
});

describe("who counts towards the quorum", () => {
  it.each([
    ["full", true],
    ["partial", true],
    ["none", false],
    [null, true],
    [undefined, true],
  ])("voting right %s counts: %s", (type, counts) => {
    expect(countsForQuorum(type)).toBe(counts);
  });

  // One voting member and two supporting members without a vote must not make a quorum of 2.
  const hall = [
    { is_present: true, counts_for_quorum: true },
    { is_present: true, counts_for_quorum: false },
    { is_present: true, counts_for_quorum: false },
    { is_present: false, counts_for_quorum: true },
  ];

  it.each([
    ["no categories: everybody votes", [{ is_present: true }, { is_present: true }], 2, 2],
    ["supporting members are present but do not count", hall, 3, 1],
    ["checked-out members count for nothing", [{ is_present: false }], 0, 0],
  ])("%s", (_, records, present, voting) => {
    expect(presenceOf(records)).toEqual({ present, voting });
  });

  it("one voter with two supporting members is not a quorum of two", () => {
    expect(isQuorumReached(event(4), presenceOf(hall).voting)).toBe(false);
  });
});

describe("isQuorumReached", () => {
  it.each([
    ["exactly reached", event(50), 25, true],
    ["one short", event(50), 24, false],
    ["more than required", event(50), 30, true],
    ["no entitled members entered, nobody there", event(0), 0, false],
    ["no entitled members entered, many there", event(0, 50, true), 12, false],
  ])("%s", (_, settings, presentVoting, reached) => {
    expect(isQuorumReached(settings, presentVoting)).toBe(reached);
  });
});

describe("wording", () => {
  it.each([
    [{ present: 5, voting: 5 }, "5"],
    [{ present: 5, voting: 3 }, "5 (davon 3 stimmberechtigt)"],
    [{ present: 0, voting: 0 }, "0"],
  ])("present %o reads %s", (presence, text) => {
    expect(presentText(presence)).toBe(text);
  });

  it.each([
    [1, "Noch 1 Mitglied bis zum Quorum"],
    [3, "Noch 3 Mitglieder bis zum Quorum"],
  ])("%i missing reads %s", (missing, text) => {
    expect(stillMissingText(missing)).toBe(text);
  });
});
