export type ReplacementState =
  { state: "idle" } | { state: "waiting" | "success" | "error"; message: string };

export const REPLACEMENT_IDLE: ReplacementState = { state: "idle" };

/** Writes the member's number onto a new card when the old one is lost or broken. */
export function ReplacementCard({
  state,
  onReplace,
}: {
  state: ReplacementState;
  onReplace: () => void;
}) {
  switch (state.state) {
    case "idle":
      return (
        <button
          type="button"
          className="kiosk-button kiosk-button--wide kiosk-button--card"
          onClick={onReplace}
        >
          📡 NFC Karte ersetzen
        </button>
      );
    case "waiting":
      return (
        <div className="kiosk-replacement kiosk-replacement--waiting" role="status">
          <span className="kiosk-spinner" aria-hidden="true" />
          <span>{state.message}</span>
        </div>
      );
    case "success":
      return (
        <div className="kiosk-replacement kiosk-replacement--success" role="status">
          ✅ {state.message}
        </div>
      );
    case "error":
      return (
        <div className="kiosk-replacement kiosk-replacement--error" role="alert">
          <span>❌ {state.message}</span>
          <button
            type="button"
            className="kiosk-button kiosk-button--small kiosk-button--card"
            onClick={onReplace}
          >
            Nochmal versuchen
          </button>
        </div>
      );
  }
}
