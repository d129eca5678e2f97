import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { announceConnectionRestored } from "./connection-signal";
import { failureOf, type Result } from "./result";
import { useLatestRequest } from "./use-latest-request";

/** A fetcher whose answers the test gives, request by request. */
function heldFetcher() {
  const waiting: Array<{
    key: string;
    signal: AbortSignal;
    answer: (result: Result<string>) => void;
  }> = [];
  const load = (key: string, signal: AbortSignal) =>
    new Promise<Result<string>>((resolve) => waiting.push({ key, signal, answer: resolve }));
  const answer = (index: number, result: Result<string>) =>
    act(async () => {
      waiting[index].answer(result);
      await Promise.resolve();
    });
  return { load, waiting, answer };
}

const noAnswer = failureOf({ message: "TypeError: Load failed" }, "Fehler beim Laden.");

describe("latest request wins", () => {
  it("aborts the signal of a request whose answer would be dropped", async () => {
    const fetcher = heldFetcher();
    const { result, unmount } = renderHook(() => useLatestRequest("A", fetcher.load));
    act(() => result.current.reload());
    await waitFor(() => expect(fetcher.waiting).toHaveLength(2));
    expect(fetcher.waiting.map((w) => w.signal.aborted)).toEqual([true, false]);
    unmount();
    expect(fetcher.waiting[1].signal.aborted).toBe(true);
  });

  it("shows only the newest answer, keeps the last good one over a failure and drops another key's", async () => {
    const fetcher = heldFetcher();
    const initialProps: { key: string | null } = { key: "A" };
    const { result, rerender } = renderHook(({ key }) => useLatestRequest(key, fetcher.load), {
      initialProps,
    });
    expect(result.current).toMatchObject({ data: null, failure: null, loading: true });

    await fetcher.answer(0, { ok: true, data: "a1" });
    expect(result.current).toMatchObject({ data: "a1", failure: null, loading: false });

    act(() => result.current.reload());
    act(() => result.current.reload());
    await waitFor(() => expect(fetcher.waiting).toHaveLength(3));
    // the newer reload answers first; the older one's late answer is dropped
    await fetcher.answer(2, noAnswer);
    await fetcher.answer(1, { ok: true, data: "a-old" });
    expect(result.current.data).toBe("a1");
    expect(result.current.failure?.message).toBe(
      "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.",
    );
    expect(result.current.failure?.unreachable).toBe(true);

    rerender({ key: "B" });
    expect(result.current).toMatchObject({ data: null, failure: null, loading: true });
    act(() => result.current.reload());
    await waitFor(() => expect(fetcher.waiting).toHaveLength(5));
    await fetcher.answer(4, { ok: true, data: "b1" });
    await fetcher.answer(3, { ok: true, data: "b-old" });
    expect(result.current).toMatchObject({ data: "b1", failure: null, loading: false });

    rerender({ key: null });
    expect(fetcher.waiting).toHaveLength(5);
    expect(result.current.data).toBeNull();
  });

  it("loads again by itself when the connection comes back, but only after a failure", async () => {
    const fetcher = heldFetcher();
    const { result } = renderHook(() => useLatestRequest("A", fetcher.load));
    await fetcher.answer(0, noAnswer);
    expect(result.current.failure?.unreachable).toBe(true);

    act(() => announceConnectionRestored());
    await waitFor(() => expect(fetcher.waiting).toHaveLength(2));
    await fetcher.answer(1, { ok: true, data: "a1" });
    expect(result.current).toMatchObject({ data: "a1", failure: null });

    act(() => announceConnectionRestored());
    await Promise.resolve();
    expect(fetcher.waiting).toHaveLength(2);
  });
});
