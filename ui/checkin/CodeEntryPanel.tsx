import type { FormEvent } from "react";
import { useNavigate } from "react-router-dom";
import "./kiosk.css";

export interface CodeEntryProps {
  title: string;
  subtitle: string;
  /** The codes' names, the same as in the event dialog that shows them to the office. */
  idLabel: string;
  pinLabel: string;
  submitLabel: string;
  codeId: string;
  pin: string;
  busy: boolean;
  error: string;
  onCodeIdChange: (value: string) => void;
  onPinChange: (value: string) => void;
  onSubmit: () => void;
}

/**
 * The dark panel that asks for a six-character ID and a four-character PIN, as the door
 * and the hall display open their meeting. Codes are shown and sent in capitals.
 */
export function CodeEntryPanel({
  title,
  subtitle,
  idLabel,
  pinLabel,
  submitLabel,
  codeId,
  pin,
  busy,
  error,
  onCodeIdChange,
  onPinChange,
  onSubmit,
}: CodeEntryProps) {
  const navigate = useNavigate();
  function submit(event: FormEvent) {
    event.preventDefault();
    onSubmit();
  }
  return (
    <div className="kiosk-page kiosk-entry">
      <form className="kiosk-entry__panel" onSubmit={submit}>
        <button type="button" className="kiosk-link" onClick={() => void navigate("/")}>
          ← Zurück zur Startseite
        </button>
        <div className="kiosk-entry__brand">
          <h1 className="kiosk-entry__title">{title}</h1>
          <p className="kiosk-entry__subtitle">{subtitle}</p>
        </div>
        {error !== "" && (
          <div className="kiosk-entry__error" role="alert">
            {error}
          </div>
        )}
        <label className="kiosk-field">
          <span className="kiosk-field__label">{idLabel}</span>
          <input
            className="kiosk-field__input kiosk-field__input--code"
            type="text"
            required
            maxLength={6}
            placeholder="z.B. A1B2C3"
            autoComplete="off"
            spellCheck={false}
            autoFocus
            value={codeId}
            onChange={(e) => onCodeIdChange(e.target.value.toUpperCase())}
          />
        </label>
        <label className="kiosk-field">
          <span className="kiosk-field__label">{pinLabel}</span>
          <input
            className="kiosk-field__input kiosk-field__input--code"
            type="password"
            required
            maxLength={4}
            placeholder="••••"
            autoComplete="off"
            value={pin}
            onChange={(e) => onPinChange(e.target.value.toUpperCase())}
          />
        </label>
        <button
          type="submit"
          className="kiosk-button kiosk-button--primary kiosk-button--wide"
          disabled={busy}
        >
          {busy ? "Prüfen..." : submitLabel}
        </button>
      </form>
    </div>
  );
}
