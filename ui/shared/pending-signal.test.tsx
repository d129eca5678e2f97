import { act, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { BackendProvider } from "../backend/backend-context";
import { usePendingCount } from "../shell/usePendingCount";
import { createFakeBackend } from "../test/fake-backend";
import { announcePendingMembersChanged } from "./pending-signal";

function Count() {
  return <div data-testid="count">{usePendingCount("org-1")}</div>;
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
});
