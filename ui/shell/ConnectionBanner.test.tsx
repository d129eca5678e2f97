import { afterEach, describe, expect, it, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import { BackendProvider } from "../backend/backend-context";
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

afterEach(() => vi.useRealTimers());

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
