import { describe, expect, it } from "vitest";
import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, useLocation } from "react-router-dom";
import type { Session } from "@supabase/supabase-js";
import { BackendProvider } from "../backend/backend-context";
import { OrganizationProvider } from "../backend/organization-state";
import { SessionProvider } from "../backend/session-state";
import { SESSION_STORAGE_KEY } from "../backend/client";
import {
  createFakeBackend,
  fakeSession,
  type FakeQuery,
  type QueryAnswer,
} from "../test/fake-backend";
import { AppRoutes } from "./AppRoutes";

const organization = { id: "org-1", name: "Ruderclub", theme_color: "#7C3AED" };

function Path() {
  return <div data-testid="path">{useLocation().pathname}</div>;
}

function renderApp(
  path: string,
  session: Session | null,
  answer: (q: FakeQuery) => QueryAnswer | Promise<QueryAnswer>,
) {
  const fake = createFakeBackend(answer, session);
  render(
    <BackendProvider client={fake.client}>
      <SessionProvider>
        <OrganizationProvider>
          <MemoryRouter initialEntries={[path]}>
            <AppRoutes />
            <Path />
          </MemoryRouter>
        </OrganizationProvider>
      </SessionProvider>
    </BackendProvider>,
  );
  return fake;
}

const withOrganization =
  (pending: number) =>
  (q: FakeQuery): QueryAnswer =>
    q.table === "organization_members"
      ? { data: { organizations: organization } }
      : { count: pending };

const withoutOrganization = (): QueryAnswer => ({
  error: { message: "no rows", code: "PGRST116" },
});

const path = () => screen.getByTestId("path").textContent;

describe("routes and guard", () => {
  it.each<[string, Session | null, (q: FakeQuery) => QueryAnswer, string]>([
    ["unknown path", null, withoutOrganization, "/"],
    ["office route, nobody signed in", null, withoutOrganization, "/login"],
    ["office route, user without organization", fakeSession(), withoutOrganization, "/onboarding"],
    ["office route, user with organization", fakeSession(), withOrganization(0), "/members"],
  ])("%s", async (_, session, answer, expected) => {
    renderApp(_ === "unknown path" ? "/gibt-es-nicht" : "/members", session, answer);
    await waitFor(() => expect(path()).toBe(expected));
  });

  it("shows the loading display until the organization is known", async () => {
    let release: ((a: QueryAnswer) => void) | undefined;
    renderApp("/dashboard", fakeSession(), (q) =>
      q.table === "organization_members"
        ? new Promise<QueryAnswer>((r) => (release = r))
        : { count: 0 },
    );
    expect(await screen.findByText("Laden...")).toBeInTheDocument();
    await waitFor(() => expect(release).toBeDefined());
    expect(screen.getByText("Laden...")).toBeInTheDocument();
    await act(() => Promise.resolve(release!({ data: { organizations: organization } })));
    expect(await screen.findByRole("navigation")).toBeInTheDocument();
  });

  it.each([
    ["/dashboard", "/dashboard"],
    ["/onboarding", "/onboarding"],
  ])(
    "on %s a failed organization read shows the error with retry, never onboarding",
    async (start, after) => {
      let reachable = false;
      renderApp(start, fakeSession(), (q) => {
        if (q.table !== "organization_members") return { count: 0 };
        return reachable
          ? { data: { organizations: organization } }
          : { error: { message: "Failed to fetch" } };
      });
      expect(await screen.findByText("Organisation konnte nicht geladen werden")).toBeVisible();
      expect(
        screen.getByText("Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen."),
      ).toBeVisible();
      expect(screen.queryByText("Willkommen bei Tessaro!")).toBeNull();
      expect(path()).toBe(start);

      reachable = true;
      await userEvent.click(screen.getByRole("button", { name: "🔄 Erneut versuchen" }));
      await waitFor(() =>
        expect(screen.queryByText("Organisation konnte nicht geladen werden")).toBeNull(),
      );
      expect(path()).toBe(after);
    },
  );

  it("reads the organization of the signed-in user with the record's columns", async () => {
    const fake = renderApp("/dashboard", fakeSession("u7"), withOrganization(0));
    await screen.findByRole("navigation");
    const read = fake.queries.find((q) => q.table === "organization_members")!;
    expect(read.filters).toEqual({ user_id: "u7" });
    expect(read.single).toBe(true);
    expect(read.columns).toMatch(
      /^role, organizations\(id, name, slug, theme_color, .*contact_city\)$/,
    );
  });
});

describe("navigation sidebar", () => {
  it("marks only the current item in the accent colour and counts pending members", async () => {
    const fake = renderApp("/members/categories", fakeSession(), withOrganization(3));
    const nav = await screen.findByRole("navigation");
    const current = within(nav).getByRole("button", { current: "page" });
    expect(current).toHaveTextContent("Kategorien");
    expect(nav).toHaveStyle({ "--accent": "#7C3AED" });
    expect(await within(nav).findByTestId("pending-badge")).toHaveTextContent("3");
    expect(within(nav).getByText("kassenwart@verein.de")).toBeInTheDocument();
    const count = fake.queries.find((q) => q.table === "members")!;
    expect(count.filters).toEqual({
      organization_id: "org-1",
      is_confirmed: false,
      is_active: true,
    });
    expect(count.options).toEqual({ count: "exact", head: true });
  });

  it.each<[string, QueryAnswer]>([
    ["no pending members", { count: 0 }],
    ["a failed count", { error: { message: "Failed to fetch" } }],
  ])("shows no badge for %s", async (_, countAnswer) => {
    renderApp("/members/pending", fakeSession(), (q) =>
      q.table === "organization_members" ? { data: { organizations: organization } } : countAnswer,
    );
    const nav = await screen.findByRole("navigation");
    expect(within(nav).getByRole("button", { current: "page" })).toHaveTextContent("Ausstehend");
    await waitFor(() => expect(screen.getAllByText("Ausstehend")).toHaveLength(1));
    expect(within(nav).queryByTestId("pending-badge")).toBeNull();
  });

  it("signs out to the sign-in screen, and forgets the stored session even when the backend is unreachable", async () => {
    window.localStorage.setItem(SESSION_STORAGE_KEY, "{}");
    const fake = renderApp("/dashboard", fakeSession(), withOrganization(0));
    fake.failSignOut({ message: "Failed to fetch" });
    await userEvent.click(await screen.findByRole("button", { name: "Abmelden" }));
    await waitFor(() => expect(path()).toBe("/login"));
    expect(window.localStorage.getItem(SESSION_STORAGE_KEY)).toBeNull();
  });
});

describe("organization state", () => {
  it("keeps the organization when a read after a token renewal fails", async () => {
    let fail = false;
    let failedReads = 0;
    const fake = renderApp("/dashboard", fakeSession(), (q) => {
      if (q.table !== "organization_members") return { count: 0 };
      if (!fail) return { data: { organizations: organization } };
      failedReads++;
      return { error: { message: "Failed to fetch" } };
    });
    await screen.findByRole("navigation");
    fail = true;
    await act(() => Promise.resolve(fake.notify("TOKEN_REFRESHED", fakeSession())));
    await waitFor(() => expect(failedReads).toBe(1));
    await act(async () => {});
    expect(screen.getByRole("navigation")).toBeInTheDocument();
    expect(path()).toBe("/dashboard");
  });

  it("does not carry one user's organization over to the next user", async () => {
    const fake = renderApp("/dashboard", fakeSession("u1"), (q) => {
      if (q.table !== "organization_members") return { count: 0 };
      return q.filters.user_id === "u1"
        ? { data: { organizations: organization } }
        : { error: { message: "Failed to fetch" } };
    });
    await screen.findByRole("navigation");
    await act(() =>
      Promise.resolve(fake.notify("SIGNED_IN", fakeSession("u2", "andere@verein.de"))),
    );
    // The second user's organization is unknown: neither the first one's nor onboarding.
    expect(await screen.findByText("Organisation konnte nicht geladen werden")).toBeVisible();
    expect(screen.queryByRole("navigation")).toBeNull();
  });
});
