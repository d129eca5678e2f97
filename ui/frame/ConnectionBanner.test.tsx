import { afterEach, describe, expect, it, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import { BackendProvider } from "../backend/backend-context";
import { FakeHostBridge, setFallbackConnection, setFallbackHostBridge } from "../host";
import { createFakeBackend, type QueryAnswer } from "../test/fake-backend";
import { ConnectionBanner } from "./ConnectionBanner";

const TEXT = "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.";
const noAnswer: QueryAnswer = { error: { message: "TypeError: Failed to fetch" } };
const refused: QueryAnswer = { error: { message: "permission denied for table events" } };

function renderBanner(answers: QueryAnswer[]) {
  let next: QueryAnswer = answers[0];
  const fake = createFakeBackend(() => next);
  render(
    <BackendProvider client={fake.client}>
      <ConnectionBanner />
    </BackendProvider>,
  );
  return {
    fake,
    answerNext(answer: QueryAnswer) {
      next = answer;
    },
  };
}

const settle = () => act(async () => {});

afterEach(() => {
  vi.useRealTimers();
  setFallbackConnection({ mode: "local", url: "http://localhost", key: "" });
  setFallbackHostBridge(new FakeHostBridge());
});

describe("connection banner", () => {
  it("probes the events table at start and shows only when the probe got no answer", async () => {
    const { fake } = renderBanner([noAnswer]);
    await settle();
    expect(screen.getByRole("alert")).toHaveTextContent(TEXT);
    expect(fake.queries[0]).toMatchObject({ table: "events", columns: "id" });
  });

  it("stays hidden when the backend refuses the probe", async () => {
    renderBanner([refused]);
    await settle();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows at once when offline, and probes again when back online", async () => {
    const { fake } = renderBanner([{}]);
    await settle();
    act(() => void window.dispatchEvent(new Event("offline")));
    expect(screen.getByRole("alert")).toHaveTextContent(TEXT);
    expect(fake.queries).toHaveLength(1);
    act(() => void window.dispatchEvent(new Event("online")));
    await settle();
    expect(fake.queries).toHaveLength(2);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("probes every 30 seconds and on its button", async () => {
    vi.useFakeTimers();
    const banner = renderBanner([noAnswer]);
    await settle();
    expect(banner.fake.queries).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(banner.fake.queries).toHaveLength(2);
    banner.answerNext({});
    await act(() =>
      Promise.resolve(screen.getByRole("button", { name: "Erneut versuchen" }).click()),
    );
    expect(banner.fake.queries).toHaveLength(3);
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("connection banner on a paired server", () => {
  const paired = {
    mode: "remote" as const,
    url: "https://tessaro.verein.lan",
    key: "pk",
    pin: `sha256/${"A".repeat(43)}=`,
  };
  const mismatch =
    "Der Server tessaro.verein.lan weist sich mit einem anderen Schlüssel aus als bei der Kopplung.";

  it.each([
    [
      "the host's reason when the server shows another key",
      { ok: false, message: mismatch },
      mismatch,
    ],
    ["the plain text when the host finds the server fine", { ok: true, message: "ok" }, TEXT],
  ])("shows %s", async (_case, check, shown) => {
    setFallbackConnection(paired);
    const bridge = new FakeHostBridge((name) => (name === "check_connection" ? check : null));
    setFallbackHostBridge(bridge);
    renderBanner([noAnswer]);
    await settle();
    expect(screen.getByRole("alert")).toHaveTextContent(shown);
    expect(bridge.calls.find((c) => c.name === "check_connection")?.args).toMatchObject(paired);
  });

  it("does not ask the host while the server answers", async () => {
    setFallbackConnection(paired);
    const bridge = new FakeHostBridge(() => ({ ok: true, message: "" }));
    setFallbackHostBridge(bridge);
    renderBanner([{}]);
    await settle();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(bridge.calls.some((c) => c.name === "check_connection")).toBe(false);
  });
});

describe("connection banner while the program's own backend starts", () => {
  const starting = { state: "starting", step: 2, steps: 5, text: "Datenbank wird angelegt" };
  const failed = {
    state: "failed",
    step: 0,
    steps: 5,
    text: "Die lokale Datenbank konnte nicht gestartet werden: Port 54321 ist belegt.",
  };

  function withHost(status: object) {
    const fake = new FakeHostBridge(() => status);
    setFallbackHostBridge(fake);
    return fake;
  }

  it("shows nothing during the first start, then the host's reason when it failed", async () => {
    setFallbackConnection({ mode: "local", url: "", key: "" });
    const host = withHost(starting);
    const { fake } = renderBanner([noAnswer]);
    await settle();
    expect(host.calls.map((c) => c.name)).toContain("local_backend_status");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(fake.queries).toHaveLength(0);

    act(() => void window.dispatchEvent(new Event("offline")));
    expect(screen.queryByRole("alert")).toBeNull();

    act(() => host.emit("local-backend", failed));
    expect(screen.getByRole("alert")).toHaveTextContent(failed.text);
    expect(screen.getByRole("alert")).not.toHaveTextContent(TEXT);
    expect(screen.queryByRole("button", { name: "Erneut versuchen" })).toBeNull();
    expect(fake.queries).toHaveLength(0);
  });

  it("shows the reason of a start that failed before the page asked", async () => {
    setFallbackConnection({ mode: "local", url: "", key: "" });
    withHost(failed);
    renderBanner([noAnswer]);
    await settle();
    expect(screen.getByRole("alert")).toHaveTextContent(failed.text);
  });

  it("stops probing while a running backend restarts and probes at once when it is back", async () => {
    const host = withHost({ state: "ready", step: 5, steps: 5, text: "" });
    const banner = renderBanner([{}]);
    const { fake } = banner;
    await settle();
    expect(fake.queries).toHaveLength(1);
    expect(host.calls.map((c) => c.name)).not.toContain("local_backend_status");

    banner.answerNext(noAnswer);
    act(() => host.emit("local-backend", starting));
    await settle();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(fake.queries).toHaveLength(1);

    act(() => host.emit("local-backend", { state: "ready", step: 5, steps: 5, text: "" }));
    await settle();
    expect(fake.queries).toHaveLength(2);
    expect(screen.getByRole("alert")).toHaveTextContent(TEXT);
  });
});
