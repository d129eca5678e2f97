import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter } from "react-router-dom";
import { afterEach, describe, expect, it } from "vitest";
import { FakeHostBridge, setFallbackConnection, setFallbackHostBridge } from "../../host";
import { ConnectionPage } from "./ConnectionPage";
import { LocalBackendNotice } from "./LocalBackendNotice";

function withHost(answer: (name: string, args?: object) => unknown): FakeHostBridge {
  const fake = new FakeHostBridge(answer);
  setFallbackHostBridge(fake);
  return fake;
}

afterEach(() => {
  setFallbackHostBridge(new FakeHostBridge());
  setFallbackConnection({ mode: "local", url: "http://localhost", key: "" });
});

function renderPage() {
  render(
    <MemoryRouter>
      <ConnectionPage />
    </MemoryRouter>,
  );
}

describe("connection screen", { timeout: 20_000 }, () => {
  it("checks a server and shows the host's German verdict", async () => {
    const fake = withHost((name) =>
      name === "check_connection"
        ? { ok: false, message: "Der Server lehnt den Schlüssel ab. Prüfe den Schlüssel." }
        : null,
    );
    renderPage();
    expect(screen.getByTestId("connection-current")).toHaveTextContent(
      "Aktuell: Lokale Datenbank auf diesem Rechner",
    );
    expect(screen.queryByRole("button", { name: "Verbindung prüfen" })).toBeNull();
    await userEvent.click(screen.getByRole("radio", { name: "Server" }));
    await userEvent.type(screen.getByLabelText("Adresse des Servers"), "https://t.example.org/");
    await userEvent.type(screen.getByLabelText("Schlüssel (publishable key)"), "falsch");
    await userEvent.click(screen.getByRole("button", { name: "Verbindung prüfen" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("lehnt den Schlüssel ab");
    expect(fake.calls).toEqual([
      {
        name: "check_connection",
        args: { mode: "remote", url: "https://t.example.org", key: "falsch" },
      },
    ]);
  });

  it("shows why the host refused to save, and saves the local choice", async () => {
    setFallbackConnection({ mode: "remote", url: "https://t.example.org", key: "pk" });
    const fake = withHost((name, args) => {
      if (name === "save_connection" && (args as { mode: string }).mode === "remote")
        throw new Error("Die Adresse muss mit https:// beginnen (http:// nur für diesen Rechner).");
      return null;
    });
    renderPage();
    expect(screen.getByLabelText("Adresse des Servers")).toHaveValue("https://t.example.org");
    await userEvent.clear(screen.getByLabelText("Adresse des Servers"));
    await userEvent.type(screen.getByLabelText("Adresse des Servers"), "http://t.example.org");
    await userEvent.click(screen.getByRole("button", { name: "Speichern" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Fehler: Die Adresse muss mit https:// beginnen",
    );
    await userEvent.click(screen.getByRole("radio", { name: "Auf diesem Rechner" }));
    await userEvent.click(screen.getByRole("button", { name: "Speichern" }));
    expect(fake.calls.at(-1)).toEqual({
      name: "save_connection",
      args: { mode: "local", url: "", key: "" },
    });
  });

  it("pairs with a server by its pairing text, saving only what the check accepted", async () => {
    const pin = "sha256/cw45m6q784HmAAKMerAFRyU/nSzozr83AlQj+6BQ9rI=";
    const paired = { mode: "remote", url: "https://tessaro.lan:8443", key: "pk", pin };
    let verdict = { ok: false, message: "Der Server tessaro.lan weist sich mit einem anderen" };
    const fake = withHost((name) => (name === "check_connection" ? verdict : null));
    renderPage();
    await userEvent.click(screen.getByRole("radio", { name: "Server im Vereinsnetz" }));
    const field = screen.getByLabelText("Kopplungstext");
    await userEvent.type(field, "https://tessaro.lan:8443 pk");
    await userEvent.click(screen.getByRole("button", { name: "Verbinden" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("kein Kopplungstext");
    expect(fake.calls).toEqual([]);

    await userEvent.clear(field);
    await userEvent.type(field, `tessaro-pairing:1 url=https://tessaro.lan:8443 key=pk pin=${pin}`);
    await userEvent.click(screen.getByRole("button", { name: "Verbinden" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("weist sich mit einem anderen");
    expect(fake.calls).toEqual([{ name: "check_connection", args: paired }]);

    verdict = { ok: true, message: "Verbindung erfolgreich geprüft." };
    await userEvent.click(screen.getByRole("button", { name: "Verbinden" }));
    expect(await screen.findByRole("status")).toHaveTextContent("Verbindung erfolgreich geprüft.");
    expect(fake.calls.slice(1)).toEqual([
      { name: "check_connection", args: paired },
      { name: "save_connection", args: paired },
    ]);
  });

  it("shows the paired server it is connected to", () => {
    const pin = "sha256/cw45m6q784HmAAKMerAFRyU/nSzozr83AlQj+6BQ9rI=";
    setFallbackConnection({ mode: "remote", url: "https://tessaro.lan", key: "pk", pin });
    withHost(() => null);
    renderPage();
    expect(screen.getByTestId("connection-current")).toHaveTextContent(
      "Aktuell: Server im Vereinsnetz https://tessaro.lan",
    );
    expect(screen.getByLabelText("Kopplungstext")).toHaveValue(
      `tessaro-pairing:1 url=https://tessaro.lan key=pk pin=${pin}`,
    );
  });
});

describe("start of the local backend", () => {
  it("shows each step until the backend runs", async () => {
    setFallbackConnection({ mode: "local", url: "", key: "" });
    const fake = withHost(() => ({ state: "starting", step: 1, steps: 5, text: "vorbereitet" }));
    render(
      <MemoryRouter>
        <LocalBackendNotice />
      </MemoryRouter>,
    );
    expect(await screen.findByText("Lokale Datenbank wird gestartet…")).toBeInTheDocument();
    act(() =>
      fake.emit("local-backend", {
        state: "starting",
        step: 3,
        steps: 5,
        text: "Datenbank wird gestartet",
      }),
    );
    expect(screen.getByText("Schritt 3 von 5: Datenbank wird gestartet")).toBeInTheDocument();
    act(() => fake.emit("local-backend", { state: "ready", step: 5, steps: 5, text: "" }));
    expect(screen.queryByText("Lokale Datenbank wird gestartet…")).toBeNull();
    expect(screen.getByRole("link", { name: "Verbindung" })).toHaveAttribute("href", "/connection");
  });
});
