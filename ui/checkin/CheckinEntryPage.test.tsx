import { beforeEach, describe, expect, it } from "vitest";
import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createFakeBackend, type QueryAnswer } from "../test/fake-backend";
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

function renderEntry(answer: () => QueryAnswer | Promise<QueryAnswer>) {
  const fake = createFakeBackend(answer);
  const credentials: Parameters<KioskClientFactory>[0][] = [];
  const factory: KioskClientFactory = (c) => {
    credentials.push(c);
    return fake.client;
  };
  renderAt(
    <KioskClientProvider factory={factory}>
      <CheckinEntryPage />
    </KioskClientProvider>,
    "/checkin",
    "/checkin/*",
  );
  return { queries: fake.queries, credentials };
}

async function typeCodes(id: string, pin: string) {
  const user = userEvent.setup();
  await user.type(screen.getByLabelText("Einlass-ID"), id);
  await user.type(screen.getByLabelText("PIN"), pin);
  return user;
}

describe("check-in entry", () => {
  beforeEach(() => sessionStorage.clear());

  it("looks up the running event with the upper-cased codes, also in the kiosk headers", async () => {
    const { queries, credentials } = renderEntry(() => ({ data: runningEvent }));
    const user = await typeCodes("a1b2c3", "x9y8");
    expect(screen.getByLabelText("Einlass-ID")).toHaveValue("A1B2C3");
    expect(screen.getByLabelText("PIN")).toHaveValue("X9Y8");
    await user.click(screen.getByRole("button", { name: "Einlass öffnen" }));
    expect(await screen.findByTestId("path")).toHaveTextContent("/checkin/session/ev-7");
    expect(credentials).toEqual([{ checkinId: "A1B2C3", pin: "X9Y8" }]);
    expect(queries).toEqual([
      {
        table: "events",
        columns: "id,name,member_count,quorum_percentage,quorum_plus_one",
        options: undefined,
        filters: { checkin_id: "A1B2C3", checkin_pin: "X9Y8", status: "running" },
        single: true,
      },
    ]);
    expect(JSON.parse(sessionStorage.getItem("checkin_event")!)).toEqual(runningEvent);
  });

  it.each<[string, () => QueryAnswer | Promise<QueryAnswer>]>([
    [
      "no row",
      () => ({
        error: {
          message: "JSON object requested, multiple (or no) rows returned",
          code: "PGRST116",
        },
      }),
    ],
    ["no connection", () => ({ error: { message: "TypeError: Failed to fetch" } })],
    ["a request that throws", () => Promise.reject(new Error("boom"))],
  ])("shows the one message for %s and keeps the fields", async (_, answer) => {
    renderEntry(answer);
    const user = await typeCodes("ABCDEF", "1234");
    await user.click(screen.getByRole("button", { name: "Einlass öffnen" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Ungültige ID oder PIN, oder kein aktives Event gefunden.",
    );
    expect(screen.getByLabelText("Einlass-ID")).toHaveValue("ABCDEF");
    expect(screen.getByRole("button", { name: "Einlass öffnen" })).toBeEnabled();
    expect(sessionStorage.getItem("checkin_event")).toBeNull();
  });

  it("shows the check while it runs and does not ask twice", async () => {
    let answer: (a: QueryAnswer) => void = () => {};
    const { queries } = renderEntry(
      () => new Promise<QueryAnswer>((resolve) => (answer = resolve)),
    );
    const user = await typeCodes("ABCDEF", "1234");
    await user.click(screen.getByRole("button", { name: "Einlass öffnen" }));
    const busy = screen.getByRole("button", { name: "Prüfen..." });
    expect(busy).toBeDisabled();
    await user.type(screen.getByLabelText("PIN"), "{Enter}");
    answer({ data: null, error: { message: "nope" } });
    expect(await screen.findByRole("alert")).toBeInTheDocument();
    expect(queries).toHaveLength(1);
  });
});
