import { describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { createFakeBackend, type QueryAnswer } from "../test/fake-backend";
import { useCheckins } from "./use-checkins";

const row = (member_id: string, is_present: boolean) => ({ event_id: "ev", member_id, is_present });

/** A backend whose check-in answers the test hands out in any order. */
function controlledBackend() {
  const pending: Array<(answer: QueryAnswer) => void> = [];
  const fake = createFakeBackend(
    () => new Promise<QueryAnswer>((resolve) => pending.push(resolve)),
  );
  async function answer(i: number, a: QueryAnswer) {
    await vi.waitFor(() => expect(pending[i]).toBeDefined());
    await act(() => Promise.resolve(pending[i](a)));
  }
  return { client: fake.client, queries: fake.queries, answer };
}

describe("check-in records of the session", () => {
  it("reads all columns of the event's records", async () => {
    const backend = controlledBackend();
    const { result } = renderHook(() => useCheckins(backend.client, "ev"));
    const loading = result.current.load();
    await backend.answer(0, { data: [row("a", true)] });
    expect(await loading).toEqual([row("a", true)]);
    expect(backend.queries[0]).toMatchObject({
      table: "checkins",
      columns: "*",
      filters: { event_id: "ev" },
    });
    expect(result.current.checkins).toEqual([row("a", true)]);
  });

  it.each([
    ["answers in order", [0, 1], [row("a", false)]],
    ["the older answer arrives last", [1, 0], [row("a", false)]],
  ])("shows the newest request's answer when %s", async (_, order, expected) => {
    const backend = controlledBackend();
    const { result } = renderHook(() => useCheckins(backend.client, "ev"));
    void result.current.load();
    void result.current.load();
    const answers = [{ data: [row("a", true)] }, { data: [row("a", false)] }];
    for (const i of order) await backend.answer(i, answers[i]);
    expect(result.current.checkins).toEqual(expected);
  });

  it("keeps the last list when a reload fails", async () => {
    const backend = controlledBackend();
    const { result } = renderHook(() => useCheckins(backend.client, "ev"));
    void result.current.load();
    await backend.answer(0, { data: [row("a", true), row("b", true)] });
    void result.current.load();
    await backend.answer(1, { error: { message: "TypeError: Failed to fetch" } });
    expect(result.current.checkins).toHaveLength(2);
    expect(result.current.loaded).toBe(true);
    expect(result.current.error?.message).toBe("TypeError: Failed to fetch");
    void result.current.load();
    await backend.answer(2, { data: [row("a", true)] });
    expect(result.current.error).toBeNull();
  });

  it("reports a first load that fails instead of an empty list", async () => {
    const backend = controlledBackend();
    const { result } = renderHook(() => useCheckins(backend.client, "ev"));
    void result.current.load();
    await backend.answer(0, { error: { message: "kaputt" } });
    expect(result.current).toMatchObject({ loaded: false, error: { message: "kaputt" } });
  });
});
