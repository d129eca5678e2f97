import { describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { FakeHostBridge, setFallbackHostBridge } from "../host";
import { createFakeBackend } from "../test/fake-backend";
import type { CategoryRow } from "./types";
import { useProvisionalMember } from "./use-provisional-member";
import { cardWritten } from "../test/card-results";

const CATEGORIES: CategoryRow[] = [
  { id: "c1", name: "Aktiv", voting_right_type: "full" },
  { id: "c2", name: "Gast", voting_right_type: "none" },
];

function renderProvisional() {
  const fake = createFakeBackend((query) => {
    if (query.table === "events") return { data: { organization_id: "org1" } };
    if (query.table === "rpc") return { data: "1042" };
    return {
      data: {
        id: "m9",
        member_number: "1042",
        first_name: "Erika",
        last_name: "Muster",
        category_id: "c2",
      },
    };
  });
  setFallbackHostBridge(
    new FakeHostBridge((name) => (name === "nfc_write" ? cardWritten("04AA") : null)),
  );
  const onCreated = vi.fn();
  const listener = { pause: () => Promise.resolve(), resume: () => Promise.resolve() };
  const hook = renderHook(
    ({ categories }: { categories: CategoryRow[] }) =>
      useProvisionalMember({ client: fake.client, eventId: "ev", categories, listener, onCreated }),
    { initialProps: { categories: [] as CategoryRow[] } },
  );
  return { ...hook, onCreated };
}

describe("provisional member at the door", () => {
  it("preselects the first category once the categories are there, keeps a pick and preselects again after creating", async () => {
    const { result, rerender, onCreated } = renderProvisional();
    expect(result.current.categoryId).toBe("");
    rerender({ categories: CATEGORIES });
    expect(result.current.categoryId).toBe("c1");

    act(() => {
      result.current.setCategoryId("c2");
      result.current.setFirstName("Erika");
      result.current.setLastName("Muster");
    });
    expect(result.current.categoryId).toBe("c2");
    await act(() => result.current.writeCard());
    expect(result.current.written).toBe(true);
    await act(() => result.current.create());

    expect(onCreated).toHaveBeenCalledWith(
      expect.objectContaining({ id: "m9", categoryName: "Gast", provisional: true }),
    );
    expect(result.current.categoryId).toBe("c1");
    expect(result.current.formShown).toBe(false);
  });
});
