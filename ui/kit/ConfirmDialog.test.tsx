import { describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { ConfirmDialog } from "./ConfirmDialog";

describe("confirm dialog", () => {
  it.each([
    ["the dimmed area", () => screen.getByTestId("confirm-backdrop"), "cancel"],
    ["the cancel button", () => screen.getByRole("button", { name: "Abbrechen" }), "cancel"],
    ["the confirm button", () => screen.getByRole("button", { name: "Löschen" }), "confirm"],
    ["the box itself", () => screen.getByRole("dialog"), "nothing"],
    ["the message", () => screen.getByText("Wirklich löschen?"), "nothing"],
  ])("a click on %s runs %s", async (_, target, expected) => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    render(
      <ConfirmDialog
        title="Mitglied löschen"
        message="Wirklich löschen?"
        confirmLabel="Löschen"
        danger
        onConfirm={onConfirm}
        onCancel={onCancel}
      />,
    );
    await userEvent.click(target());
    expect(onConfirm).toHaveBeenCalledTimes(expected === "confirm" ? 1 : 0);
    expect(onCancel).toHaveBeenCalledTimes(expected === "cancel" ? 1 : 0);
  });

  it("uses the default labels and the primary colour without the danger flag", () => {
    render(<ConfirmDialog title="T" message="M" onConfirm={() => {}} onCancel={() => {}} />);
    expect(screen.getByRole("button", { name: "Bestätigen" })).toHaveClass("button--primary");
    expect(screen.getByRole("button", { name: "Abbrechen" })).toBeInTheDocument();
  });
});

describe("confirm dialog from the keyboard", () => {
  function openDialog() {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    render(
      <ConfirmDialog
        title="Organisation löschen"
        message="Wirklich löschen?"
        confirmLabel="Ja, Organisation löschen"
        danger
        onConfirm={onConfirm}
        onCancel={onCancel}
      />,
    );
    return { onConfirm, onCancel };
  }

  it("starts on the cancel button", () => {
    openDialog();
    expect(screen.getByRole("button", { name: "Abbrechen" })).toHaveFocus();
  });

  it.each([
    ["Escape", "{Escape}", "cancel"],
    ["Enter on the initial focus", "{Enter}", "cancel"],
    ["Tab then Enter on the confirm button", "{Tab}{Enter}", "confirm"],
    ["Tab twice (back to cancel) then Enter", "{Tab}{Tab}{Enter}", "cancel"],
    ["Shift+Tab (wraps to confirm) then Enter", "{Shift>}{Tab}{/Shift}{Enter}", "confirm"],
  ])("%s runs %s", async (_, keys, expected) => {
    const { onConfirm, onCancel } = openDialog();
    await userEvent.keyboard(keys);
    expect(onConfirm).toHaveBeenCalledTimes(expected === "confirm" ? 1 : 0);
    expect(onCancel).toHaveBeenCalledTimes(expected === "cancel" ? 1 : 0);
  });
});
