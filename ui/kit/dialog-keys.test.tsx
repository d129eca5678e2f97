// Every dialog of the program answers the keyboard the same way: Escape closes it, and
// the focus starts inside it on something other than its close button.
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactElement } from "react";
import { describe, expect, it, vi } from "vitest";
import { BackendProvider } from "../backend/backend-context";
import { CardWriteOverlay } from "../checkin/CardWriteOverlay";
import { MemberDialog } from "../checkin/MemberDialog";
import { REPLACEMENT_IDLE } from "../checkin/ReplacementCard";
import type { MemberEntry } from "../checkin/types";
import { EventDetailDialog } from "../events/EventDetailDialog";
import { EMPTY_EDITOR } from "../events/event-editor";
import type { EventRow } from "../events/event-row";
import { createFakeBackend } from "../test/fake-backend";

const EVENT = {
  id: "e1",
  organization_id: "o1",
  name: "JHV",
  description: null,
  location: null,
  event_date: "2026-03-22T19:00:00",
  quorum_percentage: 50,
  quorum_plus_one: false,
  member_count: 10,
  status: "planned",
  is_active: false,
  event_code: "EVT123",
  board_id: "BRD123",
  board_pin: "B123",
  checkin_id: "CHK123",
  checkin_pin: "C123",
  finished_at: null,
  delete_at: null,
} as EventRow;

const MEMBER: MemberEntry = {
  id: "m1",
  memberNumber: "17",
  firstName: "Erika",
  lastName: "Muster",
  categoryId: null,
  categoryName: null,
  votingRightType: null,
  provisional: false,
};

const dialogs: [string, (onClose: () => void) => ReactElement][] = [
  [
    "the door's member dialog",
    (onClose) => (
      <MemberDialog
        member={MEMBER}
        checkins={[]}
        replacement={REPLACEMENT_IDLE}
        onReplaceCard={vi.fn()}
        onToggle={vi.fn()}
        onClose={onClose}
      />
    ),
  ],
  [
    "the door's card overlay once the card is written",
    (onClose) => (
      <CardWriteOverlay
        memberNumber="17"
        state="success"
        message="Karte beschrieben"
        onClose={onClose}
        onRetry={vi.fn()}
      />
    ),
  ],
  [
    "the event detail dialog",
    (onClose) => (
      <BackendProvider client={createFakeBackend(() => ({ data: [] })).client}>
        <EventDetailDialog
          event={EVENT}
          fields={EMPTY_EDITOR}
          setField={vi.fn()}
          setFields={vi.fn()}
          onClose={onClose}
          onChanged={vi.fn()}
          confirm={vi.fn()}
        />
      </BackendProvider>
    ),
  ],
];

describe("dialog keys", () => {
  it.each(dialogs)("%s closes on Escape and starts inside", async (_name, dialog) => {
    const onClose = vi.fn();
    render(dialog(onClose));
    const shown = screen.getByRole("dialog");
    expect(shown.contains(document.activeElement)).toBe(true);
    expect(document.activeElement?.getAttribute("aria-label")).not.toBe("Schließen");
    await userEvent.keyboard("{Escape}");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("keeps the door's card overlay open on Escape while the card is written", async () => {
    const onClose = vi.fn();
    render(
      <CardWriteOverlay
        memberNumber="17"
        state="waiting"
        message="Karte auflegen"
        onClose={onClose}
        onRetry={vi.fn()}
      />,
    );
    await userEvent.keyboard("{Escape}");
    expect(onClose).not.toHaveBeenCalled();
  });
});
