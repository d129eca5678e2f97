import { describe, expect, it } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import { createFakeBackend, type QueryAnswer } from "../test/fake-backend";
import { useEventList } from "./useEventList";

/** List reads wait until the test answers them; the maintenance read finds nothing to do. */
function heldListBackend() {
  const held: Record<string, Array<(answer: QueryAnswer) => void>> = {};
  const fake = createFakeBackend((query) => {
    if (query.columns !== "*") return { data: [] };
    const organizationId = String(query.filters.organization_id);
    return new Promise<QueryAnswer>((resolve) => (held[organizationId] ??= []).push(resolve));
  });
  const waiting = (organizationId: string) => held[organizationId]?.length ?? 0;
  const answer = (organizationId: string, ids: string[]) =>
    act(() => {
      for (const resolve of held[organizationId]?.splice(0) ?? []) {
        resolve({ data: ids.map((id) => ({ id })) });
      }
      return Promise.resolve();
    });
  return { client: fake.client, waiting, answer };
}

describe("event list of the organization", () => {
  it("shows nothing of the previous organization after a change, not even its late answer", async () => {
    const backend = heldListBackend();
    const seen: { organizationId: string; ids: string[]; loading: boolean }[] = [];
    const { result, rerender } = renderHook(
      ({ organizationId }: { organizationId: string }) => {
        const list = useEventList(backend.client, organizationId);
        seen.push({ organizationId, ids: list.events.map((e) => e.id), loading: list.loading });
        return list;
      },
      { initialProps: { organizationId: "A" } },
    );
    expect(result.current).toMatchObject({ events: [], loading: true });
    await waitFor(() => expect(backend.waiting("A")).toBe(1));
    await backend.answer("A", ["a1"]);
    expect(result.current.events.map((e) => e.id)).toEqual(["a1"]);
    expect(result.current.loading).toBe(false);

    void result.current.reload();
    await waitFor(() => expect(backend.waiting("A")).toBe(1));
    rerender({ organizationId: "B" });
    expect(result.current).toMatchObject({ events: [], loading: true });
    await waitFor(() => expect(backend.waiting("B")).toBe(1));
    await backend.answer("B", ["b1"]);
    await backend.answer("A", ["a2"]);

    expect(result.current.events.map((e) => e.id)).toEqual(["b1"]);
    expect(seen.filter((s) => s.organizationId === "B").map((s) => s.ids)).not.toContainEqual([
      "a1",
    ]);
  });
});
