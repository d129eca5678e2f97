import { useDialogFocus } from "../kit/useDialogFocus";

export type CardWritePhase = "waiting" | "success" | "error";

export interface CardWriteState {
  firstName: string;
  lastName: string;
  memberNumber: string;
  phase: CardWritePhase;
  status: string;
}

export const CARD_WAITING_TEXT = "Bitte NFC Karte ruhig auf den Leser legen...";

const SYMBOLS: Record<CardWritePhase, string> = { waiting: "📡", success: "✅", error: "❌" };

/** Covers the whole screen while a card is written; closable only once the host answered. */
export function CardWriteOverlay({
  state,
  onClose,
}: {
  state: CardWriteState;
  onClose: () => void;
}) {
  const { phase } = state;
  const dialog = useDialogFocus<HTMLDivElement>(phase === "waiting" ? null : onClose);
  return (
    <div className="card-overlay__backdrop">
      <div
        ref={dialog}
        className="card-overlay"
        tabIndex={-1}
        role="dialog"
        aria-modal="true"
        aria-label="NFC Karte beschreiben"
      >
        <div className="card-overlay__symbol" aria-hidden="true">
          {SYMBOLS[phase]}
        </div>
        <h2 className="card-overlay__title">NFC Karte beschreiben</h2>
        <p className="card-overlay__member">
          {state.firstName} {state.lastName} · #{state.memberNumber}
        </p>
        {phase === "waiting" && (
          <div className="card-overlay__spinner" role="progressbar" aria-label="Warte auf Karte" />
        )}
        <p className={`card-overlay__status card-overlay__status--${phase}`} role="status">
          {state.status}
        </p>
        {phase !== "waiting" && (
          <button type="button" className="button button--secondary" onClick={onClose}>
            Schließen
          </button>
        )}
      </div>
    </div>
  );
}
