import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { EventCard } from "./EventCard";
import type { EventRow } from "./event-row";

const FINISHED: EventRow = {
  id: "e1",
  organization_id: "o1",
  name: "JHV",
  description: null,
  location: "Vereinsheim",
  event_date: "2026-03-22T19:00:00",
  quorum_percentage: 50,
  quorum_plus_one: true,
  member_count: 10,
  status: "finished",
  is_active: false,
  event_code: "EVT123",
  board_id: "BRD123",
  board_pin: "B123",
  checkin_id: "CHK123",
  checkin_pin: "C123",
  finished_at: "2026-03-22T21:00:00Z",
  delete_at: null,
};

function renderCard(
  over: { menuOpen?: boolean; exporting?: boolean; event?: Partial<EventRow> } = {},
) {
  const handlers = {
    onOpen: vi.fn(),
    onToggleMenu: vi.fn(),
    onCloseMenu: vi.fn(),
    onExport: vi.fn(),
  };
  render(
    <EventCard
      event={{ ...FINISHED, ...over.event }}
      now={new Date("2026-04-01T10:00:00Z")}
      onOpen={handlers.onOpen}
      exportControl={{
        menuOpen: over.menuOpen ?? false,
        exporting: over.exporting ?? false,
        onToggleMenu: handlers.onToggleMenu,
        onCloseMenu: handlers.onCloseMenu,
        onExport: handlers.onExport,
      }}
    />,
  );
  return handlers;
}

describe("event card", () => {
  it("shows date, place and quorum, and opens the dialog from the card and from Details", () => {
    const h = renderCard();
    expect(screen.getByText("📅 22.03.2026, 19:00")).toBeInTheDocument();
    expect(screen.getByText("📍 Vereinsheim")).toBeInTheDocument();
    expect(screen.getByText("⚖️ 50% +1")).toBeInTheDocument();
    fireEvent.click(screen.getByText("JHV"));
    fireEvent.click(screen.getByRole("button", { name: "Details →" }));
    expect(h.onOpen).toHaveBeenCalledTimes(2);
  });

  it("the export control never opens the dialog", () => {
    const h = renderCard({ menuOpen: true });
    fireEvent.click(screen.getByRole("button", { name: "⬇ Export" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "📄 CSV herunterladen" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "🖨 PDF drucken / speichern" }));
    expect(h.onToggleMenu).toHaveBeenCalledOnce();
    expect(h.onExport.mock.calls).toEqual([["csv"], ["report"]]);
    expect(h.onOpen).not.toHaveBeenCalled();
  });

  it("while exporting the button waits and is disabled", () => {
    renderCard({ exporting: true });
    expect(screen.getByRole("button", { name: "⏳ Export..." })).toBeDisabled();
  });

  it("a scheduled deletion fades the card and counts the days", () => {
    renderCard({ event: { delete_at: "2026-06-30T10:00:00Z" } });
    expect(screen.getByText("🗑 Wird in 90 Tagen gelöscht")).toBeInTheDocument();
    expect(screen.getByTestId("event-card")).toHaveClass("event-card--fading");
  });

  it("a click outside the open menu closes it", () => {
    const h = renderCard({ menuOpen: true });
    fireEvent.mouseDown(document.body);
    expect(h.onCloseMenu).toHaveBeenCalledOnce();
  });
});
