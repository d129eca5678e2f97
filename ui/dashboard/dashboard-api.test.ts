import { describe, expect, it } from "vitest";
import type { BackendClient } from "../backend/client";
import { loadRankingRows, MEMBER_IDS_PER_REQUEST } from "./dashboard-api";

// Answers the members read with `count` members and each check-in read with one row per asked id.
function rankingBackend(count: number, failCheckinRead = -1, onCheckinRead = () => {}) {
  const checkinReads: string[][] = [];
  const from = (table: string) => ({
    select: () => {
      const query = {
        eq: () => query,
        abortSignal: () => query,
        in: (_column: string, ids: string[]) => {
          const read = checkinReads.push(ids) - 1;
          onCheckinRead();
          return Promise.resolve(
            read === failCheckinRead
              ? { data: null, error: { message: "kaputt" } }
              : { data: ids.map((id) => ({ member_id: id, event_id: "e1" })), error: null },
          );
        },
        then: (resolve: (value: unknown) => unknown) =>
          resolve({
            data:
              table === "members"
                ? Array.from({ length: count }, (_, i) => ({
                    id: `m${i}`,
                    first_name: "A",
                    last_name: "B",
                    member_categories: null,
                  }))
                : [],
            error: null,
          }),
      };
      return query;
    },
  });
  return { client: { from } as unknown as BackendClient, checkinReads };
}

describe("ranking rows of a large organization", () => {
  it("asks for the check-ins in parts that keep the address short, keeping the order of the parts", async () => {
    const { client, checkinReads } = rankingBackend(250);
    const answer = await loadRankingRows(client, "org");
    const rows = answer.ok ? answer.data : null;
    expect(checkinReads.map((ids) => ids.length)).toEqual([
      MEMBER_IDS_PER_REQUEST,
      MEMBER_IDS_PER_REQUEST,
      50,
    ]);
    expect(rows?.checkins).toHaveLength(250);
    expect(rows?.checkins.map((row) => row.member_id).slice(98, 102)).toEqual([
      "m98",
      "m99",
      "m100",
      "m101",
    ]);
  });

  it("fails when one part fails, like a failed single read", async () => {
    const { client } = rankingBackend(250, 1);
    expect(await loadRankingRows(client, "org")).toMatchObject({
      ok: false,
      message: "Fehler beim Laden des Rankings.",
    });
  });

  it("asks for no further part once the dashboard was left", async () => {
    const left = new AbortController();
    // 1,000 members are ten parts; the dashboard is left while the first four are under way
    const { client, checkinReads } = rankingBackend(1000, -1, () => left.abort());
    expect(await loadRankingRows(client, "org", left.signal)).toMatchObject({ ok: false });
    expect(checkinReads).toHaveLength(4);
  });

  it("stops without members", async () => {
    const { client, checkinReads } = rankingBackend(0);
    expect(await loadRankingRows(client, "org")).toEqual({ ok: true, data: null });
    expect(checkinReads).toEqual([]);
  });
});
