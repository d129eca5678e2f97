import { beforeEach, describe, expect, it } from "vitest";
import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { BackendClient } from "../backend/client";
import { renderAt } from "../test/render";
import { CheckinEntryPage } from "./CheckinEntryPage";
import { KioskClientProvider, type KioskClientFactory } from "./kiosk-client";

const runningEvent = {
  id: "ev-7",
  name: "Mitgliederversammlung",
  member_count: 12,
  quorum_percentage: 50,
  quorum_plus_one: false,
};
const doorKey = "9f2c4e7a".repeat(8);

type RpcAnswer = {
  data?: unknown;
  error?: { message: string; code?: string } | Record<string, unknown> | null;
  status?: number;
};

// The entry screen's one request is a function call; the fake records name and arguments.
function renderEntry(answer: () => RpcAnswer | Promise<RpcAnswer>) {
  const calls: { fn: string; args: unknown }[] = [];
  const client = {
    rpc(fn: string, args: unknown) {
      calls.push({ fn, args });
      return Promise.resolve()
        .then(answer)
        .then((a) => ({ data: null, error: null, status: 200, ...a }));
    },
  } as unknown as BackendClient;
  const credentials: Parameters<KioskClientFactory>[0][] = [];
  const factory: KioskClientFactory = (c) => {
    credentials.push(c);
    return client;
  };
  renderAt(
    <KioskClientProvider factory={factory}>
      <CheckinEntryPage />
    </KioskClientProvider>,
    "/checkin",
    "/checkin/*",
  );
  return { calls, credentials };
}

async function typeCodes(id: string, pin: string) {
  const user = userEvent.setup();
  await user.type(screen.getByLabelText("Einlass-ID"), id);
  await user.type(screen.getByLabelText("Einlass-PIN"), pin);
  return user;
}

async function failWith(answer: () => RpcAnswer | Promise<RpcAnswer>) {
  renderEntry(answer);
  const user = await typeCodes("ABCDEF", "1234");
  await user.click(screen.getByRole("button", { name: "Einlass öffnen" }));
  return screen.findByRole("alert");
}

describe("check-in entry", () => {
  beforeEach(() => sessionStorage.clear());

  it("opens the door anonymously with the upper-cased codes and keeps only the door key", async () => {
    const { calls, credentials } = renderEntry(() => ({
      data: { ...runningEvent, key: doorKey },
    }));
    const user = await typeCodes("a1b2c3", "x9y8");
    expect(screen.getByLabelText("Einlass-ID")).toHaveValue("A1B2C3");
    expect(screen.getByLabelText("Einlass-PIN")).toHaveValue("X9Y8");
    await user.click(screen.getByRole("button", { name: "Einlass öffnen" }));
    // the path element is there from the start; wait for the navigation itself
    await waitFor(() =>
      expect(screen.getByTestId("path")).toHaveTextContent("/checkin/session/ev-7"),
    );
    expect(credentials).toEqual([null]);
    expect(calls).toEqual([
      { fn: "open_checkin", args: { p_checkin_id: "A1B2C3", p_checkin_pin: "X9Y8" } },
    ]);
    expect(JSON.parse(sessionStorage.getItem("checkin_event")!)).toEqual(runningEvent);
    expect(JSON.parse(sessionStorage.getItem("checkin_access")!)).toEqual({
      eventId: "ev-7",
      doorKey,
    });
    expect(sessionStorage.getItem("checkin_access")).not.toContain("A1B2C3");
    expect(sessionStorage.getItem("checkin_access")).not.toContain("X9Y8");
  });

  it.each<[string, () => RpcAnswer | Promise<RpcAnswer>]>([
    ["a wrong pair", () => ({ data: { error: "not_found" } })],
    ["an answer without a door key", () => ({ data: runningEvent })],
    ["a request that throws", () => Promise.reject(new Error("boom"))],
  ])("shows the one message for %s and keeps the fields", async (_, answer) => {
    expect(await failWith(answer)).toHaveTextContent(
      "Ungültige ID oder PIN, oder kein aktives Event gefunden.",
    );
    expect(screen.getByLabelText("Einlass-ID")).toHaveValue("ABCDEF");
    expect(screen.getByRole("button", { name: "Einlass öffnen" })).toBeEnabled();
    expect(sessionStorage.getItem("checkin_event")).toBeNull();
    expect(sessionStorage.getItem("checkin_access")).toBeNull();
  });

  it.each<[string, () => RpcAnswer]>([
    ["HTTP 429 with the answer", () => ({ error: { error: "too_many_attempts" }, status: 429 })],
    ["HTTP 429 alone", () => ({ error: { message: "Too Many Requests" }, status: 429 })],
    ["the answer alone", () => ({ data: { error: "too_many_attempts" } })],
  ])("asks to wait a minute after too many wrong tries (%s)", async (_, answer) => {
    expect(await failWith(answer)).toHaveTextContent(
      "Zu viele Fehlversuche. Bitte warte eine Minute und versuche es dann erneut.",
    );
    expect(screen.getByRole("button", { name: "Einlass öffnen" })).toBeEnabled();
    expect(sessionStorage.getItem("checkin_access")).toBeNull();
  });

  it.each<[string, () => RpcAnswer | Promise<RpcAnswer>, string]>([
    [
      "a planned meeting whose lead time has not come",
      () => ({
        data: {
          error: "too_early",
          name: "JHV",
          event_date: "2026-07-15T19:00:00",
          lead_minutes: 60,
        },
      }),
      "Der Einlass für „JHV“ öffnet erst am 15.07.2026, 18:00.",
    ],
    [
      "another meeting that runs",
      () => ({ data: { error: "other_running", running_name: "Vorstandssitzung" } }),
      "Es läuft bereits die Veranstaltung „Vorstandssitzung“. Sie muss erst beendet werden.",
    ],
    [
      "no connection",
      () => ({ error: { message: "TypeError: Failed to fetch" }, status: 0 }),
      "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.",
    ],
    [
      "a request that throws for want of a connection",
      () => Promise.reject(new TypeError("Failed to fetch")),
      "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.",
    ],
  ])("says why the door stays shut: %s", async (_, answer, text) => {
    expect(await failWith(answer)).toHaveTextContent(text);
    expect(screen.getByRole("button", { name: "Einlass öffnen" })).toBeEnabled();
    expect(sessionStorage.getItem("checkin_access")).toBeNull();
  });

  it("shows the check while it runs and does not ask twice", async () => {
    let answer: (a: RpcAnswer) => void = () => {};
    const { calls } = renderEntry(() => new Promise<RpcAnswer>((resolve) => (answer = resolve)));
    const user = await typeCodes("ABCDEF", "1234");
    await user.click(screen.getByRole("button", { name: "Einlass öffnen" }));
    const busy = screen.getByRole("button", { name: "Prüfen..." });
    expect(busy).toBeDisabled();
    await user.type(screen.getByLabelText("Einlass-PIN"), "{Enter}");
    answer({ data: { error: "not_found" } });
    expect(await screen.findByRole("alert")).toBeInTheDocument();
    expect(calls).toHaveLength(1);
  });
});
