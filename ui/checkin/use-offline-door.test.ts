import { afterEach, describe, expect, it, vi } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import { FakeHostBridge, setFallbackHostBridge } from "../host";
import type { BackendClient } from "../backend/client";
import { BackendUnreachableError } from "../backend/unreachable";
import { FakeJournal } from "../test/fake-journal";
import { useOfflineDoor } from "./use-offline-door";

const EVENT = "6011e9ec-9a79-49de-a59b-4e13ce36e7a6";
const SERVER_AHEAD_MS = 60_000;

type Rpc = (name: string, args: Record<string, unknown>) => unknown;

/** A kiosk client whose server answers `rpc`, or cannot be reached while `down` is set. */
function fakeServer(rpc: Rpc) {
  const state = { down: false, sent: [] as Array<Record<string, unknown>[]> };
  const client = {
    rpc: (name: string, args: Record<string, unknown>) => {
      if (state.down) {
        return Promise.resolve({
          data: null,
          error: {
            name: "",
            message: `${new BackendUnreachableError("Load failed").name}: Load failed`,
          },
          status: 0,
        });
      }
      if (name === "sync_door_movements") state.sent.push(args.p_movements as never);
      return Promise.resolve({ data: rpc(name, args), error: null, status: 200 });
    },
  } as unknown as BackendClient;
  return { client, state };
}

const takeAll: Rpc = (name, args) =>
  name === "door_clock"
    ? new Date(Date.now() + SERVER_AHEAD_MS).toISOString()
    : {
        results: (args.p_movements as Array<{ id: string }>).map(({ id }) => ({
          id,
          status: "applied",
        })),
      };

function setup(rpc: Rpc = takeAll) {
  const journal = new FakeJournal();
  setFallbackHostBridge(new FakeHostBridge(journal.answer));
  const server = fakeServer(rpc);
  const onSent = vi.fn();
  const render = () => renderHook(() => useOfflineDoor(server.client, EVENT, onSent));
  return { journal, server, onSent, render };
}

afterEach(() => setFallbackHostBridge(new FakeHostBridge()));

describe("the offline door", () => {
  it("writes each movement to the journal with the server's time, then sends them once, in order", async () => {
    const { journal, server, onSent, render } = setup();
    const { result } = render();
    await waitFor(() => expect(server.state.sent).toEqual([]));
    server.state.down = true;
    act(() => result.current.goOffline());
    const before = Date.now();
    await act(async () => {
      expect(
        await result.current.record({ memberNumber: "1001", direction: "in", source: "card" }),
      ).toBe("");
      expect(
        await result.current.record({ memberNumber: "1002", direction: "in", source: "hand" }),
      ).toBe("");
    });
    expect(result.current.waiting).toHaveLength(2);
    const lines = journal.waiting(EVENT);
    expect(lines.map((l) => [l.member_number, l.source])).toEqual([
      ["1001", "card"],
      ["1002", "hand"],
    ]);
    // the door's clock corrected by the server's lead of a minute
    expect(Date.parse(lines[0].at) - before).toBeGreaterThan(SERVER_AHEAD_MS - 5_000);
    expect(lines[0].door).toMatch(/^Einlass /);

    // still unreachable: nothing leaves the journal
    await act(async () => expect(await result.current.send()).toBe(false));
    expect(journal.waiting(EVENT)).toHaveLength(2);
    expect(result.current.offline).toBe(true);

    server.state.down = false;
    await act(async () => expect(await result.current.send()).toBe(true));
    expect(server.state.sent).toHaveLength(1);
    expect(server.state.sent[0].map((m) => m.member_number)).toEqual(["1001", "1002"]);
    expect(journal.waiting(EVENT)).toEqual([]);
    expect(result.current.offline).toBe(false);
    expect(result.current.waiting).toEqual([]);
    expect(onSent).toHaveBeenCalledOnce();
  });

  it("says so when the journal cannot be written, and counts nothing", async () => {
    const { journal, render } = setup();
    const { result } = render();
    journal.failWrites = "Die Buchung konnte nicht auf die Festplatte geschrieben werden.";
    await act(async () => {
      expect(
        await result.current.record({ memberNumber: "1001", direction: "in", source: "card" }),
      ).toBe(journal.failWrites);
    });
    expect(result.current.waiting).toEqual([]);
  });

  it("offers what an earlier session left behind and reports skipped lines", async () => {
    const { journal, render } = setup();
    journal.seed(EVENT, [
      {
        id: "a",
        memberNumber: "1001",
        direction: "in",
        at: "2026-03-22T18:00:00.000Z",
        source: "card",
        door: "Einlass X",
      },
    ]);
    journal.damaged = 1;
    const { result } = render();
    await waitFor(() => expect(result.current.leftBehind).toBe(1));
    expect(result.current.damaged).toBe(1);
    await act(async () => void (await result.current.send()));
    expect(result.current.leftBehind).toBe(0);
    expect(journal.waiting(EVENT)).toEqual([]);
  });

  it("keeps movements of a meeting finished meanwhile in the journal and lists them", async () => {
    const { journal, render } = setup((name) =>
      name === "door_clock" ? new Date().toISOString() : { error: "event_finished" },
    );
    const { result } = render();
    await act(async () => {
      await result.current.record({ memberNumber: "1001", direction: "in", source: "card" });
      await result.current.record({ memberNumber: "1001", direction: "out", source: "card" });
    });
    await act(async () => void (await result.current.send()));
    expect(result.current.refused.map((r) => r.reason)).toEqual([
      "event_finished",
      "event_finished",
    ]);
    expect(journal.waiting(EVENT)).toHaveLength(2);
    expect(result.current.waiting).toEqual([]);
  });
});
