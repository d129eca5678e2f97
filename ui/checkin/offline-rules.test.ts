import { describe, expect, it } from "vitest";
import type { DoorMovement } from "../host";
import {
  clockOffset,
  damagedText,
  doorName,
  doorTime,
  localCheckins,
  nextDirection,
  offlineText,
  refusedCsv,
  refusedTexts,
  syncBatches,
  syncOutcome,
} from "./offline-rules";
import type { CheckinRow, MemberEntry } from "./types";

const EVENT = "e1";

const member = (
  id: string,
  number: string,
  votingRightType: string | null = "full",
): MemberEntry => ({
  id,
  memberNumber: number,
  firstName: `Vor${id}`,
  lastName: `Nach${id}`,
  categoryId: null,
  categoryName: null,
  votingRightType,
  provisional: false,
});

const MEMBERS = [member("m1", "1001"), member("m2", "1002", "none"), member("m3", "=1003")];

let next = 0;
const move = (
  memberNumber: string,
  direction: "in" | "out",
  at: string,
  source: "card" | "hand" = "card",
): DoorMovement => ({
  id: `id-${++next}`,
  memberNumber,
  direction,
  at,
  source,
  door: "Einlass A1B2",
});

const row = (member_id: string, is_present: boolean): CheckinRow => ({
  event_id: EVENT,
  member_id,
  is_present,
  checked_in_at: "2026-03-22T17:00:00.000Z",
  counts_for_quorum: true,
});

describe("the door's clock", () => {
  it.each([
    // sent, received, server's time, offset: door ahead, behind, exact
    [1_000_000, 1_000_200, new Date(1_000_100 - 5_000).toISOString(), 5_000],
    [1_000_000, 1_000_200, new Date(1_000_100 + 90_000).toISOString(), -90_000],
    [1_000_000, 1_000_000, new Date(1_000_000).toISOString(), 0],
    [1_000_000, 1_000_000, "keine Zeit", 0],
  ])("measures its offset from one request (%#)", (sent, received, server, offset) => {
    expect(clockOffset(sent, received, server)).toBe(offset);
  });

  it("writes the server's time of a moment on its own clock", () => {
    const door = Date.parse("2026-03-22T18:00:05.000Z");
    expect(doorTime(door, 5_000)).toBe("2026-03-22T18:00:00.000Z");
    expect(doorTime(door, -60_000)).toBe("2026-03-22T18:01:05.000Z");
  });
});

describe("the state the door shows offline", () => {
  it("applies the waiting movements in time order to the last loaded check-ins", () => {
    const waiting = [
      move("1001", "out", "2026-03-22T18:10:00.000Z"),
      move("1002", "in", "2026-03-22T18:05:00.000Z"),
      move("1001", "in", "2026-03-22T18:00:00.000Z"),
      move("9999", "in", "2026-03-22T18:00:00.000Z"),
    ];
    const rows = localCheckins([row("m3", true)], waiting, MEMBERS, EVENT);
    const byMember = Object.fromEntries(rows.map((r) => [r.member_id, r]));
    expect(byMember.m1).toMatchObject({
      is_present: false,
      checked_out_at: "2026-03-22T18:10:00.000Z",
    });
    expect(byMember.m2).toMatchObject({
      is_present: true,
      checked_in_at: "2026-03-22T18:05:00.000Z",
      counts_for_quorum: false,
    });
    expect(byMember.m3.is_present).toBe(true);
    expect(rows).toHaveLength(3);
  });

  it("keeps a stay's start when a second door check-in finds the member in", () => {
    const rows = localCheckins(
      [row("m1", true)],
      [move("1001", "in", "2026-03-22T18:00:00.000Z")],
      MEMBERS,
      EVENT,
    );
    expect(rows[0].checked_in_at).toBe("2026-03-22T17:00:00.000Z");
  });

  it("toggles from what it shows", () => {
    const rows = [row("m1", true), row("m2", false)];
    expect(nextDirection(rows, "m1")).toBe("out");
    expect(nextDirection(rows, "m2")).toBe("in");
    expect(nextDirection(rows, "m3")).toBe("in");
  });
});

describe("sending the journal", () => {
  it("sends oldest first in batches, keeping the order of movements of one moment", () => {
    const same = "2026-03-22T18:00:00.000Z";
    const movements = [
      move("1001", "in", "2026-03-22T18:02:00.000Z"),
      move("1001", "in", same),
      move("1002", "in", same),
      move("1003", "in", "2026-03-22T18:01:00.000Z"),
      move("1001", "out", "2026-03-22T18:03:00.000Z"),
    ];
    const batches = syncBatches(movements, 2);
    expect(batches.map((b) => b.map((m) => m.id))).toEqual([
      [movements[1].id, movements[2].id],
      [movements[3].id, movements[0].id],
      [movements[4].id],
    ]);
  });

  it("drops what the server took and keeps what it refused or did not name", () => {
    const batch = [
      move("1001", "in", "2026-03-22T18:00:00.000Z"),
      move("1001", "in", "2026-03-22T18:01:00.000Z"),
      move("1002", "in", "2026-03-22T18:02:00.000Z"),
      move("9999", "in", "2026-03-22T18:03:00.000Z"),
      move("1003", "in", "2026-03-22T18:04:00.000Z"),
    ];
    const outcome = syncOutcome(batch, {
      results: [
        { id: batch[0].id, status: "applied" },
        { id: batch[1].id, status: "unchanged" },
        { id: batch[2].id, status: "duplicate" },
        { id: batch[3].id, status: "refused", reason: "member_not_found" },
        { id: "somebody-else", status: "applied" },
      ],
    });
    expect(outcome.done).toEqual([batch[0].id, batch[1].id, batch[2].id]);
    expect(outcome.refused).toEqual([{ movement: batch[3], reason: "member_not_found" }]);
  });

  it("keeps every movement of a meeting that was finished meanwhile", () => {
    const batch = [move("1001", "in", "2026-03-22T18:00:00.000Z")];
    const outcome = syncOutcome(batch, { error: "event_finished" });
    expect(outcome).toEqual({
      done: [],
      refused: [{ movement: batch[0], reason: "event_finished" }],
    });
    expect(refusedTexts([...outcome.refused, ...outcome.refused])).toEqual([
      "2 Buchungen konnten nicht übertragen werden: die Veranstaltung wurde beendet.",
    ]);
  });

  it.each([
    ["event_not_found", "door_closed"],
    ["too_many", "invalid"],
  ])("keeps every movement of a call the server refused as %s", (error, reason) => {
    const batch = [move("1001", "in", "2026-03-22T18:00:00.000Z")];
    expect(syncOutcome(batch, { error }).refused).toEqual([{ movement: batch[0], reason }]);
  });

  it("writes the refused movements as CSV, oldest first, formulas kept as text", () => {
    const refused = [
      {
        movement: move("=1003", "out", "2026-03-22T18:05:00.000Z", "hand"),
        reason: "event_finished" as const,
      },
      {
        movement: move("1001", "in", "2026-03-22T18:00:00.000Z"),
        reason: "event_finished" as const,
      },
    ];
    const lines = refusedCsv(refused, MEMBERS).trimEnd().split("\r\n");
    expect(lines).toHaveLength(3);
    expect(lines[1]).toContain('"1001";"Vorm1";"Nachm1";"Check-in";"Karte"');
    expect(lines[2]).toContain(`"'=1003";"Vorm3";"Nachm3";"Check-out";"Hand"`);
    expect(lines[2]).toContain('"die Veranstaltung wurde beendet."');
  });
});

describe("what the door says", () => {
  it("counts the waiting movements in its strip", () => {
    expect(offlineText(3)).toBe(
      "Offline – Buchungen werden gespeichert und übertragen, sobald die Verbindung zurück ist (3 wartend)",
    );
  });

  it("reports skipped journal lines", () => {
    expect(damagedText(1)).toMatch(/^1 beschädigte Zeile im Journal .* wurde übersprungen/);
  });

  it("names the door once per computer", () => {
    const storage = new Map<string, string>();
    const fake = {
      getItem: (k: string) => storage.get(k) ?? null,
      setItem: (k: string, v: string) => void storage.set(k, v),
    } as unknown as Storage;
    expect(doorName(fake, () => "a1b2c3")).toBe("Einlass A1B2");
    expect(doorName(fake, () => "ffff")).toBe("Einlass A1B2");
  });
});
