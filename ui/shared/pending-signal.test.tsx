import { act, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { BackendProvider } from "../backend/backend-context";
import { usePendingCount } from "../frame/usePendingCount";
import { createFakeBackend } from "../test/fake-backend";
import { announcePendingMembersChanged } from "./pending-signal";

function Count({ organizationId = "org-1" }: { organizationId?: string | null }) {
  return <div data-testid="count">{usePendingCount(organizationId)}</div>;
}

describe("pending badge follows announced changes", () => {
  it("reads the count again when a screen announces a confirm or reject", async () => {
    let pending = 3;
    const fake = createFakeBackend(() => ({ count: pending }));
    render(
      <BackendProvider client={fake.client}>
        <Count />
      </BackendProvider>,
    );
    await waitFor(() => expect(screen.getByTestId("count")).toHaveTextContent("3"));
    pending = 2;
    act(() => announcePendingMembersChanged());
    await waitFor(() => expect(screen.getByTestId("count")).toHaveTextContent("2"));
    expect(
      fake.queries.every((q) => q.table === "members" && q.filters.is_confirmed === false),
    ).toBe(true);
  });

  it("never shows one organization's count for another, nor without an organization", async () => {
    const counts: Record<string, number> = { "org-1": 3, "org-2": 5 };
    const fake = createFakeBackend((q) => ({ count: counts[String(q.filters.organization_id)] }));
    const at = (organizationId: string | null) => (
      <BackendProvider client={fake.client}>
        <Count organizationId={organizationId} />
      </BackendProvider>
    );
    const { rerender } = render(at("org-1"));
    await waitFor(() => expect(screen.getByTestId("count")).toHaveTextContent("3"));
    rerender(at("org-2"));
    expect(screen.getByTestId("count")).toHaveTextContent("0");
    await waitFor(() => expect(screen.getByTestId("count")).toHaveTextContent("5"));
    rerender(at(null));
    expect(screen.getByTestId("count")).toHaveTextContent("0");
  });
});
