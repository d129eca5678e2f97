import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { announceConnectionRestored } from "../backend/connection-signal";
import { failureOf, type Result } from "../backend/result";
import { useRegister, type RegisterLoads } from "./use-register";

interface Pending {
  kind: "first" | "all";
  key: string;
  answer: (result: Result<number[]>) => Promise<void>;
}

/** Loads whose answers the test gives, one request after the other. */
function scriptedLoads(size: number) {
  const requests: Pending[] = [];
  const request = (kind: Pending["kind"]) => (key: string) =>
    new Promise<Result<number[]>>((resolve) => {
      requests.push({
        kind,
        key,
        answer: (result) =>
          act(async () => {
            resolve(result);
            await Promise.resolve();
          }),
      });
    });
  const loads: RegisterLoads<number> = { first: request("first"), size, all: request("all") };
  return { loads, requests };
}

const ok = (data: number[]): Result<number[]> => ({ ok: true, data });
const failed = () => failureOf({ message: "boom", status: 500 }, "Fehler beim Laden.");
const register = (count: number) => Array.from({ length: count }, (_, i) => i + 1);

function setUp(size: number, key: string | null = "org-1") {
  const { loads, requests } = scriptedLoads(size);
  const hook = renderHook(({ key }) => useRegister(key, loads), { initialProps: { key } });
  return { ...hook, requests };
}

describe("the register in two steps", () => {
  it("shows the first members, then the whole register, which alone is complete", async () => {
    const { result, requests } = setUp(3);
    expect(result.current).toMatchObject({ rows: null, complete: false, failure: null });
    expect(requests.map((r) => r.kind)).toEqual(["first"]);

    await requests[0].answer(ok([1, 2, 3]));
    expect(result.current).toMatchObject({ rows: [1, 2, 3], complete: false, failure: null });
    expect(requests.map((r) => r.kind)).toEqual(["first", "all"]);

    await requests[1].answer(ok(register(250)));
    expect(result.current.rows).toEqual(register(250));
    expect(result.current.complete).toBe(true);
  });

  it("is complete with a first answer shorter than a page, and asks nothing more", async () => {
    const { result, requests } = setUp(100);
    await requests[0].answer(ok(register(99)));
    expect(result.current).toMatchObject({ rows: register(99), complete: true, failure: null });
    expect(requests).toHaveLength(1);
  });

  it("is complete and empty for an empty register", async () => {
    const { result, requests } = setUp(100);
    await requests[0].answer(ok([]));
    expect(result.current).toMatchObject({ rows: [], complete: true });
  });

  it("asks for the whole register when the first answer is exactly a page", async () => {
    const { result, requests } = setUp(3);
    await requests[0].answer(ok([1, 2, 3]));
    expect(result.current.complete).toBe(false);
    await requests[1].answer(ok([1, 2, 3]));
    expect(result.current).toMatchObject({ rows: [1, 2, 3], complete: true });
  });

  it("reloads the whole register without a first step, showing the former one meanwhile", async () => {
    const { result, requests } = setUp(3);
    await requests[0].answer(ok([1, 2, 3]));
    await requests[1].answer(ok(register(5)));

    act(() => result.current.reload());
    expect(requests.map((r) => r.kind)).toEqual(["first", "all", "all"]);
    expect(result.current).toMatchObject({ rows: register(5), complete: true });
    await requests[2].answer(ok(register(6)));
    expect(result.current).toMatchObject({ rows: register(6), complete: true, failure: null });
  });

  it("keeps the whole register through a failed reload", async () => {
    const { result, requests } = setUp(3);
    await requests[0].answer(ok([1, 2, 3]));
    await requests[1].answer(ok(register(5)));
    act(() => result.current.reload());
    await requests[2].answer(failed());
    expect(result.current.rows).toEqual(register(5));
    expect(result.current.complete).toBe(true);
    expect(result.current.failure?.message).toBeTruthy();
  });

  it("never keeps the first members alone after the whole register failed", async () => {
    const { result, requests } = setUp(3);
    await requests[0].answer(ok([1, 2, 3]));
    await requests[1].answer(failed());
    expect(result.current.rows).toBeNull();
    expect(result.current.complete).toBe(false);
    expect(result.current.failure).not.toBeNull();

    // Trying again starts with the first members again.
    act(() => result.current.reload());
    expect(requests.at(-1)?.kind).toBe("first");
    await requests.at(-1)!.answer(ok([1, 2]));
    expect(result.current).toMatchObject({ rows: [1, 2], complete: true, failure: null });
  });

  it("stops after a failed first answer", async () => {
    const { result, requests } = setUp(3);
    await requests[0].answer(failed());
    expect(requests).toHaveLength(1);
    expect(result.current).toMatchObject({ rows: null, complete: false });
    expect(result.current.failure).not.toBeNull();
  });

  it("drops the answers of a request a reload replaced", async () => {
    const { result, requests } = setUp(3);
    await requests[0].answer(ok([1, 2, 3]));
    act(() => result.current.reload());
    // the reload starts afresh, as nothing whole was shown yet
    expect(requests.map((r) => r.kind)).toEqual(["first", "all", "first"]);
    await requests[1].answer(ok([9, 9, 9, 9]));
    expect(result.current.rows).toEqual([1, 2, 3]);
    await requests[2].answer(ok([4, 5, 6]));
    await requests[3].answer(ok([4, 5, 6, 7]));
    expect(result.current).toMatchObject({ rows: [4, 5, 6, 7], complete: true });
  });

  it("shows nothing of another organization, and nothing before there is one", async () => {
    const { result, requests, rerender } = setUp(3, null);
    expect(requests).toHaveLength(0);
    rerender({ key: "org-1" });
    await requests[0].answer(ok([1, 2]));
    expect(result.current.rows).toEqual([1, 2]);

    rerender({ key: "org-2" });
    expect(result.current).toMatchObject({ rows: null, complete: false });
    expect(requests.at(-1)).toMatchObject({ kind: "first", key: "org-2" });
    await requests.at(-1)!.answer(ok([7]));
    expect(result.current.rows).toEqual([7]);

    // back to the first one: its former register is not taken as shown, it starts afresh
    rerender({ key: "org-1" });
    expect(result.current.rows).toBeNull();
    expect(requests.at(-1)).toMatchObject({ kind: "first", key: "org-1" });
  });

  it("loads again when the connection comes back, but only after a failure", async () => {
    const { result, requests } = setUp(3);
    act(() => announceConnectionRestored());
    expect(requests).toHaveLength(1);
    await requests[0].answer(failed());
    act(() => announceConnectionRestored());
    expect(requests.map((r) => r.kind)).toEqual(["first", "first"]);
    await requests[1].answer(ok([1]));
    expect(result.current).toMatchObject({ rows: [1], complete: true, failure: null });
    act(() => announceConnectionRestored());
    expect(requests).toHaveLength(2);
  });

  it("ignores answers that arrive after the screen went away", async () => {
    const { result, requests, unmount } = setUp(3);
    const before = result.current;
    unmount();
    await requests[0].answer(ok([1, 2, 3]));
    expect(requests).toHaveLength(1);
    expect(before.rows).toBeNull();
  });
});
