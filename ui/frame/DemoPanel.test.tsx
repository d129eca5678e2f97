import { afterEach, describe, expect, it, vi } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import type { BackendClient } from "../backend/client";
import { BackendProvider } from "../backend/backend-context";
import { SessionProvider } from "../backend/session-state";
import { CheckinEntryPage } from "../checkin/CheckinEntryPage";
import { FakeHostBridge, setFallbackHostBridge, type DemoInfo } from "../host";
import { DemoBadge } from "./DemoBadge";
import { DemoPanel } from "./DemoPanel";
import { demoDoorFrom, demoSignInFrom } from "../shared/demo-info";
import { LoginPage } from "./LoginPage";

const access = {
  email: "demo@tessaro.example",
  password: "aB3dE5gH7jK9mN1p",
  checkinId: "K7M2QX",
  checkinPin: "4HPZ",
  organizationId: "org-demo",
  eventId: "event-1",
};
const card = { available: true, message: "" };

function signedOutClient(): BackendClient {
  const auth = {
    getSession: vi.fn(() => Promise.resolve({ data: { session: null }, error: null })),
    onAuthStateChange: vi.fn(() => ({ data: { subscription: { unsubscribe: () => {} } } })),
  };
  return { auth } as unknown as BackendClient;
}

function renderStart(info: DemoInfo | null) {
  return render(
    <BackendProvider client={signedOutClient()}>
      <SessionProvider>
        <MemoryRouter initialEntries={["/"]}>
          <Routes>
            <Route path="/" element={<DemoPanel info={info} />} />
            <Route path="/login" element={<LoginPage />} />
            <Route path="/checkin" element={<CheckinEntryPage />} />
          </Routes>
        </MemoryRouter>
      </SessionProvider>
    </BackendProvider>,
  );
}

afterEach(() => setFallbackHostBridge(new FakeHostBridge()));

describe("the start page's demo panel", () => {
  it("is absent from an ordinary start", async () => {
    const { container } = renderStart(null);
    await waitFor(() => expect(container).toBeEmptyDOMElement());
  });

  it("shows the codes and fills the sign-in form with them", async () => {
    renderStart({ access, problem: "", card });
    expect(screen.getByTestId("demo-email")).toHaveTextContent(access.email);
    expect(screen.getByTestId("demo-password")).toHaveTextContent(access.password);
    expect(screen.getByTestId("demo-checkin-id")).toHaveTextContent(access.checkinId);
    expect(screen.getByTestId("demo-checkin-pin")).toHaveTextContent(access.checkinPin);
    await userEvent.setup().click(screen.getByRole("button", { name: "Im Büro anmelden" }));
    expect(await screen.findByLabelText("E-Mail")).toHaveValue(access.email);
    expect(screen.getByLabelText("Passwort")).toHaveValue(access.password);
  });

  it("fills the door's entry form with the running meeting's codes", async () => {
    renderStart({ access, problem: "", card });
    await userEvent.setup().click(screen.getByRole("button", { name: "Einlass öffnen" }));
    expect(await screen.findByLabelText("Einlass-ID")).toHaveValue(access.checkinId);
    expect(screen.getByLabelText("Einlass-PIN")).toHaveValue(access.checkinPin);
  });

  it.each([
    ["while the backend starts", "", "Die Demo-Organisation wird angelegt…"],
    [
      "when there is none",
      "Die Demo braucht die lokale Datenbank.",
      "Die Demo braucht die lokale Datenbank.",
    ],
  ])("says so %s", async (_case, problem, text) => {
    renderStart({ access: null, problem, card });
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.queryByRole("button")).toBeNull();
  });
});

describe("demo prefill from the route", () => {
  it.each([
    [undefined, null, null],
    [{ demoSignIn: { email: 1, password: "x" } }, null, null],
    [
      { demoSignIn: { email: "a@b.de", password: "pw" } },
      { email: "a@b.de", password: "pw" },
      null,
    ],
    [
      { demoDoor: { checkinId: "ABC123", pin: "1A2B" } },
      null,
      { checkinId: "ABC123", pin: "1A2B" },
    ],
  ])("reads %j", (state, signIn, door) => {
    expect(demoSignInFrom(state)).toEqual(signIn);
    expect(demoDoorFrom(state)).toEqual(door);
  });
});

describe("the office's demo badge", () => {
  it.each([
    ["the demo organization", "org-demo", true],
    ["another organization", "org-real", false],
  ])("marks %s only", async (_case, organizationId, shown) => {
    setFallbackHostBridge(
      new FakeHostBridge((name) => (name === "demo_info" ? { access, problem: "", card } : null)),
    );
    render(<DemoBadge organizationId={organizationId} />);
    if (shown) expect(await screen.findByText("Demo-Verein")).toBeInTheDocument();
    else await waitFor(() => expect(screen.queryByText("Demo-Verein")).toBeNull());
  });

  it("marks nothing on an ordinary start", async () => {
    setFallbackHostBridge(new FakeHostBridge((name) => (name === "demo_info" ? null : null)));
    render(<DemoBadge organizationId="org-demo" />);
    await waitFor(() => expect(screen.queryByText("Demo-Verein")).toBeNull());
  });
});
