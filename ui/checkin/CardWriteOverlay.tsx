import { useDialogFocus } from "../kit/useDialogFocus";

export type WriteState = "waiting" | "success" | "error";

interface Props {
  memberNumber: string;
  state: WriteState;
  message: string;
  onClose: () => void;
  onRetry: () => void;
}

const SYMBOLS: Record<WriteState, string> = { waiting: "📡", success: "✅", error: "❌" };

/** Covers the window while a new member's card is written; only its buttons close it. */
export function CardWriteOverlay({ memberNumber, state, message, onClose, onRetry }: Props) {
  // while the card is being written, only the host's answer ends the overlay
  const dialog = useDialogFocus<HTMLDivElement>(state === "waiting" ? null : onClose);
  return (
    <div
      className="kiosk-overlay"
      ref={dialog}
      tabIndex={-1}
      role="dialog"
      aria-modal="true"
      aria-labelledby="kiosk-write-title"
    >
      <div className="kiosk-overlay__panel">
        <div className="kiosk-overlay__symbol" aria-hidden="true">
          {SYMBOLS[state]}
        </div>
        <h2 id="kiosk-write-title" className="kiosk-overlay__title">
          NFC Karte beschreiben
        </h2>
        <p className="kiosk-overlay__number">
          Mitgliedsnummer: <span className="kiosk-mono kiosk-strong">#{memberNumber}</span>
        </p>
        {state === "waiting" && (
          <span className="kiosk-spinner kiosk-spinner--large" aria-hidden="true" />
        )}
        <p
          className={`kiosk-overlay__message kiosk-overlay__message--${state}`}
          role={state === "error" ? "alert" : "status"}
        >
          {message}
        </p>
        {state === "success" && (
          <div className="kiosk-overlay__next">
            ✅ Karte beschrieben! Klicke jetzt auf <strong>Mitglied erstellen</strong> um
            fortzufahren.
          </div>
        )}
        {state !== "waiting" && (
          <div className="kiosk-overlay__actions">
            {state === "error" && (
              <button type="button" className="kiosk-button kiosk-button--card" onClick={onRetry}>
                Nochmal versuchen
              </button>
            )}
            <button type="button" className="kiosk-button kiosk-button--ghost" onClick={onClose}>
              Schließen
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
