import { describe, expect, it } from "vitest";
import type { BackendClient } from "../backend/client";
import { createEvent } from "./events-api";
import { runMaintenancePass } from "./maintenance-pass";

type Call = { target: string; steps: [string, ...unknown[]][] };
type Answer = { data?: unknown; error?: { message: string; code?: string } | null };

/** Records each request as its chain of builder calls and answers it from `answer`. */
function recordingClient(answer: (call: Call) => Answer | Promise<Answer>) {
  const calls: Call[] = [];
  const started: Call[] = [];
  const chain = (call: Call): unknown =>
    new Proxy(
      {},
      {
        get(_t, name: string) {
          if (name === "then") {
            return (resolve: (a: unknown) => unknown, reject: (e: unknown) => unknown) => {
              started.push(call);
              return Promise.resolve()
                .then(() => answer(call))
                .then((a) => {
                  calls.push(call);
                  return { data: null, error: null, ...a };
                })
                .then(resolve, reject);
            };
          }
          return (...args: unknown[]) => {
            call.steps.push([name, ...args]);
            return chain(call);
          };
        },
      },
    );
  const client = {
    from: (table: string) => chain({ target: table, steps: [] }),
    rpc: (fn: string, args: unknown) => chain({ target: `rpc:${fn}`, steps: [["args", args]] }),
  } as unknown as BackendClient;
  return { client, calls, started };
}

describe("creating an event", () => {
  it("inserts a planned event with one request and leaves the access codes to the backend", async () => {
    const { client, calls } = recordingClient(() => ({}));
    const values = {
      name: "JHV",
      description: null,
      location: null,
      event_date: "2026-03-22T19:00:00+01:00",
      quorum_percentage: 50,
      quorum_plus_one: false,
      member_count: 0,
    };
    expect(await createEvent(client, "org1", values)).toEqual({ ok: true, data: undefined });
    expect(calls).toEqual([
      {
        target: "events",
        steps: [
          ["insert", { organization_id: "org1", ...values, is_active: false, status: "planned" }],
        ],
      },
    ]);
  });

  it("says in German why the backend refused the event", async () => {
    const { client } = recordingClient(() => ({
      error: { message: "permission denied for table events", code: "42501" },
    }));
    expect(
      await createEvent(client, "org1", {
        name: "JHV",
        description: null,
        location: null,
        event_date: "2026-03-22T19:00:00+01:00",
        quorum_percentage: 50,
        quorum_plus_one: false,
        member_count: 0,
      }),
    ).toMatchObject({ ok: false, message: "Keine Berechtigung für diese Aktion." });
  });
});

describe("maintenance pass", () => {
  const NOW = new Date("2026-01-15T12:00:00.000Z");

  it("sends the start and the deletions together, for the organization's events only", async () => {
    let release: () => void = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    const rows = [
      {
        id: "due",
        status: "planned",
        event_date: "2026-01-15T10:00:00",
        finished_at: null,
        delete_at: null,
      },
      {
        id: "gone",
        status: "finished",
        event_date: "2025-12-01T19:00:00",
        finished_at: "2025-12-01T22:00:00Z",
        delete_at: "2026-01-01T00:00:00Z",
      },
    ];
    const { client, started } = recordingClient(async (call) => {
      if (call.steps[0][0] === "select") return { data: rows };
      await gate;
      return {};
    });
    const pass = runMaintenancePass(client, "org1", NOW);
    await new Promise((resolve) => setTimeout(resolve, 10));
    // both writes are on their way before either is answered
    expect(started.slice(1).map((c) => c.steps)).toEqual([
      [
        ["update", { status: "running", is_active: true }],
        ["eq", "id", "due"],
      ],
      [["delete"], ["eq", "id", "gone"]],
    ]);
    expect(started[0].steps).toEqual([
      ["select", "id, status, event_date, finished_at, delete_at"],
      ["eq", "organization_id", "org1"],
    ]);
    release();
    await pass;
  });

  it("sends nothing when the read fails or finds no events", async () => {
    for (const answer of [{ error: { message: "Failed to fetch" } }, { data: [] }]) {
      const { client, started } = recordingClient(() => answer);
      await runMaintenancePass(client, "org1", NOW);
      expect(started).toHaveLength(1);
    }
  });
});
