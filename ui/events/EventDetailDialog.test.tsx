import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { BackendProvider } from "../backend/backend-context";
import { createFakeBackend } from "../test/fake-backend";
import { EventDetailDialog } from "./EventDetailDialog";
import { EMPTY_EDITOR } from "./event-editor";
import type { EventRow } from "./event-row";

const EVENT: EventRow = {
  id: "e1",
  organization_id: "o1",
  name: "JHV",
  description: null,
  location: "Vereinsheim",
  event_date: "2026-03-22T19:00:00",
  quorum_percentage: 50,
  quorum_plus_one: true,
  member_count: 40,
  status: "running",
  is_active: true,
  event_code: "EVT123",
  board_id: "BRD123",
  board_pin: "B123",
  checkin_id: "CHK123",
  checkin_pin: "C123",
  finished_at: null,
  delete_at: null,
};

const FINDING = {
  id: "f1",
  source: "door",
  found_at: "2026-03-22T18:42:05Z",
  label: "TOP 1 Eröffnung",
  present: 21,
  required: 21,
  reached: true,
  weight_full: 20,
  weight_partial: 0.5,
  weight_none: 0,
  annotation: "Einstimmig",
};

function renderDialog(event: EventRow, present = 0, findings: unknown[] = [], voting = present) {
  const { client } = createFakeBackend((query) => ({
    data:
      query.table === "quorum_findings"
        ? findings
        : Array.from({ length: present }, (_, i) => ({
            is_present: true,
            counts_for_quorum: i < voting,
          })),
  }));
  render(
    <BackendProvider client={client}>
      <EventDetailDialog
        event={event}
        fields={EMPTY_EDITOR}
        setField={vi.fn()}
        setFields={vi.fn()}
        onClose={vi.fn()}
        onChanged={vi.fn()}
        confirm={vi.fn()}
      />
    </BackendProvider>,
  );
}

const actionLabels = () =>
  screen
    .getAllByRole("button")
    .map((b) => b.textContent)
    .filter((t) => !["✕", "👁 Einblenden", "🙈 Ausblenden", "Löschen abbrechen"].includes(t ?? ""));

describe("event detail dialog", () => {
  it.each<[string, Partial<EventRow>, string[]]>([
    [
      "running",
      { status: "running" },
      ["⚖️ Beschlussfähigkeit feststellen", "Anzeigen", "✏️ Bearbeiten", "⏹ Event beenden"],
    ],
    ["planned", { status: "planned" }, ["✏️ Bearbeiten", "▶ Jetzt starten", "🗑 Löschen"]],
    ["finished", { status: "finished" }, ["Anzeigen", "🗑 Löschen (90 Tage Countdown)"]],
    [
      "finished with a deletion scheduled",
      { status: "finished", delete_at: new Date(Date.now() + 5 * 86_400_000 - 1000).toISOString() },
      ["Anzeigen"],
    ],
  ])("actions of a %s event", (_case, change, actions) => {
    renderDialog({ ...EVENT, ...change });
    expect(actionLabels()).toEqual(actions);
  });

  it("shows the deletion countdown with its cancel button", () => {
    renderDialog({
      ...EVENT,
      status: "finished",
      delete_at: new Date(Date.now() + 5 * 86_400_000 - 1000).toISOString(),
    });
    expect(screen.getByText("🗑 Wird in 5 Tagen gelöscht")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Löschen abbrechen" })).toBeInTheDocument();
  });

  it("shows the quorum progress of a running event from the present count", async () => {
    renderDialog(EVENT, 7);
    await screen.findByText("7 / 21 anwesend");
    expect(screen.getByText("Noch 14 Mitglieder bis zum Quorum")).toBeInTheDocument();
    expect(screen.getByText("21")).toBeInTheDocument();
  });

  it("without entitled members entered it never says reached and tells where to enter them", async () => {
    renderDialog({ ...EVENT, member_count: 0, quorum_plus_one: false }, 3);
    await waitFor(() => expect(screen.getByText("3 / 0 anwesend")).toBeInTheDocument());
    expect(screen.getByTestId("quorum-bar").style.width).toBe("0%");
    expect(screen.queryByText("✅ Quorum erreicht!")).toBeNull();
    expect(screen.getByRole("status")).toHaveTextContent(
      "Die Zahl der stimmberechtigten Mitglieder fehlt. Trage sie im Event unter „Stimmberechtigte Mitglieder“ ein.",
    );
  });

  it("counts only the voters present towards the quorum", async () => {
    // one voter and two supporting members of four entitled at 50 %: one short
    renderDialog({ ...EVENT, member_count: 4, quorum_plus_one: false }, 3, [], 1);
    await waitFor(() =>
      expect(screen.getByTestId("quorum-count")).toHaveTextContent(
        "1 / 2 anwesend (stimmberechtigt; insgesamt 3)",
      ),
    );
    expect(screen.getByText("Noch 1 Mitglied bis zum Quorum")).toBeInTheDocument();
    expect(screen.queryByText("✅ Quorum erreicht!")).toBeNull();
  });

  it("says so when the quorum is reached", async () => {
    renderDialog({ ...EVENT, member_count: 4, quorum_plus_one: false }, 3);
    await screen.findByText("✅ Quorum erreicht!");
    expect(screen.getByTestId("quorum-bar").style.width).toBe("100%");
  });

  it("lists the findings of a finished meeting with their remarks, and none for a planned one", async () => {
    renderDialog({ ...EVENT, status: "finished" }, 0, [FINDING]);
    const finding = await screen.findByTestId("finding");
    expect(finding).toHaveTextContent("1. 19:42:05 Uhr");
    expect(finding).toHaveTextContent(
      "21 anwesend · 21 erforderlich · Vollstimmrecht 20 · Teilstimmrecht 0,5",
    );
    expect(finding).toHaveTextContent("Anmerkung: Einstimmig");
    expect(screen.queryByRole("button", { name: /Beschlussfähigkeit feststellen/ })).toBeNull();
  });

  it("has no presence over time before the meeting starts", () => {
    renderDialog({ ...EVENT, status: "planned" });
    expect(screen.queryByRole("region", { name: "Beschlussfähigkeit" })).toBeNull();
    expect(screen.queryByRole("region", { name: "Anwesenheit zu einem Zeitpunkt" })).toBeNull();
  });

  it("masks the codes until they are shown", async () => {
    renderDialog(EVENT);
    expect(screen.queryByText("CHK123")).toBeNull();
    expect(screen.getAllByText("••••••")).toHaveLength(3);
    expect(screen.getAllByText("••••")).toHaveLength(2);
    await userEvent.click(screen.getByRole("button", { name: "👁 Einblenden" }));
    expect(screen.getByText("CHK123")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "🙈 Ausblenden" })).toBeInTheDocument();
  });
});
