import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Modal } from "./Modal";
import { ConfirmDialog } from "./ConfirmDialog";

/** A page with an opener button, a dialog it opens, and a confirmation inside that dialog. */
function Page({ onConfirm }: { onConfirm: () => void }) {
  const [open, setOpen] = useState(false);
  const [asking, setAsking] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Bearbeiten
      </button>
      {open && (
        <Modal title="Mitglied bearbeiten" onClose={() => setOpen(false)}>
          <input aria-label="Vorname" />
          <button type="button" onClick={() => setAsking(true)}>
            Löschen
          </button>
          {asking && (
            <ConfirmDialog
              title="Mitglied löschen"
              message="Wirklich?"
              confirmLabel="Endgültig löschen"
              danger
              onConfirm={onConfirm}
              onCancel={() => setAsking(false)}
            />
          )}
        </Modal>
      )}
    </>
  );
}

describe("dialog focus", () => {
  it("starts a form dialog on its first field, keeps Tab inside and returns the focus on Escape", async () => {
    render(<Page onConfirm={() => {}} />);
    await userEvent.click(screen.getByRole("button", { name: "Bearbeiten" }));
    expect(screen.getByLabelText("Vorname")).toHaveFocus();
    await userEvent.tab();
    expect(screen.getByRole("button", { name: "Löschen" })).toHaveFocus();
    await userEvent.tab();
    expect(screen.getByRole("button", { name: "Schließen" })).toHaveFocus();
    await userEvent.tab();
    expect(screen.getByLabelText("Vorname")).toHaveFocus();
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Bearbeiten" })).toHaveFocus();
  });

  it("closes only the inner confirmation on Escape and gives the focus back inside the dialog", async () => {
    const onConfirm = vi.fn();
    render(<Page onConfirm={onConfirm} />);
    await userEvent.click(screen.getByRole("button", { name: "Bearbeiten" }));
    await userEvent.click(screen.getByRole("button", { name: "Löschen" }));
    expect(screen.getByRole("button", { name: "Abbrechen" })).toHaveFocus();
    await userEvent.keyboard("{Enter}");
    expect(onConfirm).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog", { name: "Mitglied bearbeiten" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Löschen" })).toHaveFocus();
    await userEvent.keyboard("{Enter}");
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByText("Wirklich?")).not.toBeInTheDocument();
    expect(screen.getByRole("dialog", { name: "Mitglied bearbeiten" })).toBeInTheDocument();
  });
});
