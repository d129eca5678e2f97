import { describe, expect, it } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { FakeHostBridge, setFallbackHostBridge } from "../host";
import { createFakeBackend, type QueryAnswer } from "../test/fake-backend";
import type { MemberEntry } from "./types";
import { useReplacementCard } from "./use-replacement-card";
import { cardWritten } from "../test/card-results";

const MEMBER = { id: "m1", memberNumber: "1007" } as MemberEntry;

describe("replacement card at the door", () => {
  it.each<[string, QueryAnswer, string]>([
    ["stored", { data: null }, "Neue Karte erfolgreich beschrieben!"],
    [
      "refused",
      { error: { message: "permission denied for table members", code: "42501" } },
      "Neue Karte beschrieben. Keine Berechtigung für diese Aktion.",
    ],
  ])("says whether the new card's UID was %s", async (_, storeAnswer, message) => {
    const fake = createFakeBackend((query) => (query.table === "members" ? storeAnswer : {}));
    setFallbackHostBridge(
      new FakeHostBridge((name) => (name === "nfc_write" ? cardWritten("04AA") : null)),
    );
    const { result } = renderHook(() => useReplacementCard(fake.client, () => {}));
    await act(() => result.current.replace(MEMBER));
    expect(result.current.replacement).toEqual({ state: "success", message });
    expect(fake.queries.some((query) => query.table === "members")).toBe(true);
  });
});
