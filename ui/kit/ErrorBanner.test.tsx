import { describe, expect, it, vi } from "vitest";
import { act, render, renderHook, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useBackendError } from "../backend/use-backend-error";
import { ErrorBanner } from "./ErrorBanner";

describe("error banner", () => {
  it("shows nothing without a message", () => {
    const { container } = render(<ErrorBanner message={null} onRetry={() => {}} />);
    expect(container).toBeEmptyDOMElement();
  });

  it("offers the retry only when the screen gives one", async () => {
    const retry = vi.fn();
    const { rerender } = render(<ErrorBanner message="Keine Berechtigung für diese Aktion." />);
    expect(screen.getByRole("alert")).toHaveTextContent("⚠️Keine Berechtigung für diese Aktion.");
    expect(screen.queryByRole("button")).toBeNull();
    rerender(<ErrorBanner message="Keine Berechtigung für diese Aktion." onRetry={retry} />);
    await userEvent.click(screen.getByRole("button", { name: "🔄 Erneut versuchen" }));
    expect(retry).toHaveBeenCalledOnce();
  });

  it("holds one translated message that a screen sets, handles and clears", () => {
    const { result } = renderHook(() => useBackendError());
    expect(result.current.error).toBeNull();
    act(() => result.current.handleError({ message: "TypeError: Failed to fetch" }));
    expect(result.current.error).toBe(
      "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.",
    );
    act(() => result.current.handleError(undefined, "Mitglieder konnten nicht geladen werden."));
    expect(result.current.error).toBe("Mitglieder konnten nicht geladen werden.");
    act(() => result.current.setError("Eigene Meldung"));
    expect(result.current.error).toBe("Eigene Meldung");
    act(() => result.current.clearError());
    expect(result.current.error).toBeNull();
  });
});
