import { describe, expect, it } from "vitest";
import { barPercent, buildRanking, type CheckinRef, type RankedMemberRow } from "./ranking";

const member = (id: string, category: string | null = "Ordentlich"): RankedMemberRow => ({
  id,
  first_name: `Vorname ${id}`,
  last_name: `Nachname ${id}`,
  member_categories: category ? { name: category } : null,
});
const row = (member_id: string, event_id: string): CheckinRef => ({ member_id, event_id });
const ids = (entries: { id: string }[]) => entries.map((e) => e.id);

describe("attendance ranking", () => {
  it("counts three rows of one event once and several events each", () => {
    const ranking = buildRanking(
      [member("a"), member("b")],
      [row("a", "e1"), row("a", "e1"), row("a", "e1"), row("b", "e1"), row("b", "e2")],
    );
    expect(ranking.map((e) => [e.id, e.attendance_count])).toEqual([
      ["b", 2],
      ["a", 1],
    ]);
  });

  it("shows ten of eleven attending members and drops the eleventh by count", () => {
    const members = Array.from({ length: 11 }, (_, i) => member(`m${i}`));
    // m0 attends 11 events, m1 10, ... m10 one
    const rows = members.flatMap((m, i) =>
      Array.from({ length: 11 - i }, (_, e) => row(m.id, `e${e}`)),
    );
    const ranking = buildRanking(members, rows);
    expect(ranking).toHaveLength(10);
    expect(ids(ranking)).not.toContain("m10");
    expect(ranking[0].attendance_count).toBe(11);
  });

  it("keeps ties in the order of each member's first arriving row", () => {
    const rows = [
      row("c", "e1"),
      row("a", "e1"),
      row("b", "e1"),
      row("a", "e2"),
      row("c", "e2"),
      row("b", "e2"),
    ];
    expect(ids(buildRanking([member("a"), member("b"), member("c")], rows))).toEqual([
      "c",
      "a",
      "b",
    ]);
  });

  it("leaves out rows of members not taken into account (inactive, pending) and members without rows", () => {
    const ranking = buildRanking(
      [member("active"), member("idle")],
      [row("inactive", "e1"), row("pending", "e1"), row("active", "e1")],
    );
    expect(ids(ranking)).toEqual(["active"]);
  });

  it("shows a dash for a member without category", () => {
    expect(buildRanking([member("a", null)], [row("a", "e1")])[0].category_name).toBe("—");
  });

  it.each([
    [5, 5, 100],
    [2, 4, 50],
    [0, 0, 0],
  ])("bar of %i against leader %i is %i %%", (count, leader, percent) => {
    expect(barPercent(count, leader)).toBe(percent);
  });
});
