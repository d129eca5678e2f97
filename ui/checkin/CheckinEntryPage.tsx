import { useState, type FormEvent } from "react";
import { useNavigate } from "react-router-dom";
import { isConnectionFailure, translateBackendError } from "../backend/errors";
import { otherRunningMessage, tooEarlyMessage } from "../events/meeting-start";
import { openCheckin, type DoorOpening } from "./checkin-api";
import { writeHandover } from "./handover";
import { useKioskClientFactory } from "./kiosk-client";
import "./kiosk.css";

export const ENTRY_FAILURE = "Ungültige ID oder PIN, oder kein aktives Event gefunden.";
export const ENTRY_THROTTLED =
  "Zu viele Fehlversuche. Bitte warte eine Minute und versuche es dann erneut.";

const unreachable = (error: unknown): DoorOpening =>
  isConnectionFailure(error)
    ? { ok: false, reason: "unreachable", message: translateBackendError(error) }
    : { ok: false, reason: "not_found" };

/** Why the door stayed shut, in the words the operator reads. */
export function entryFailureText(opening: Exclude<DoorOpening, { ok: true }>): string {
  switch (opening.reason) {
    case "too_many_attempts":
      return ENTRY_THROTTLED;
    case "too_early":
      return tooEarlyMessage(opening.name, opening.eventDate, opening.leadMinutes);
    case "other_running":
      return otherRunningMessage(opening.runningName);
    case "unreachable":
      return opening.message;
    case "not_found":
      return ENTRY_FAILURE;
  }
}

/** The door of the kiosk: opens a running or due event by its check-in ID and PIN. */
export function CheckinEntryPage() {
  const navigate = useNavigate();
  const kioskClient = useKioskClientFactory();
  const [checkinId, setCheckinId] = useState("");
  const [pin, setPin] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  async function open(event: FormEvent) {
    event.preventDefault();
    if (busy || checkinId === "" || pin === "") return;
    setBusy(true);
    setError("");
    const opening = await openCheckin(kioskClient(null), checkinId, pin).catch(unreachable);
    if (!opening.ok) {
      setError(entryFailureText(opening));
      setBusy(false);
      return;
    }
    writeHandover(opening.event, { eventId: opening.event.id, doorKey: opening.doorKey });
    void navigate(`/checkin/session/${opening.event.id}`);
  }

  return (
    <div className="kiosk-page kiosk-entry">
      <form
        className="kiosk-entry__panel"
        onSubmit={(event) => void open(event)}
        noValidate={false}
      >
        <button type="button" className="kiosk-link" onClick={() => void navigate("/")}>
          ← Zurück zur Startseite
        </button>
        <div className="kiosk-entry__brand">
          <h1 className="kiosk-entry__title">Tessaro</h1>
          <p className="kiosk-entry__subtitle">Einlass-Terminal</p>
        </div>
        {error !== "" && (
          <div className="kiosk-entry__error" role="alert">
            {error}
          </div>
        )}
        <label className="kiosk-field">
          <span className="kiosk-field__label">Einlass-ID</span>
          <input
            className="kiosk-field__input kiosk-field__input--code"
            type="text"
            required
            maxLength={6}
            placeholder="z.B. A1B2C3"
            autoComplete="off"
            spellCheck={false}
            autoFocus
            value={checkinId}
            onChange={(e) => setCheckinId(e.target.value.toUpperCase())}
          />
        </label>
        <label className="kiosk-field">
          <span className="kiosk-field__label">PIN</span>
          <input
            className="kiosk-field__input kiosk-field__input--code"
            type="password"
            required
            maxLength={4}
            placeholder="••••"
            autoComplete="off"
            value={pin}
            onChange={(e) => setPin(e.target.value.toUpperCase())}
          />
        </label>
        <button
          type="submit"
          className="kiosk-button kiosk-button--primary kiosk-button--wide"
          disabled={busy}
        >
          {busy ? "Prüfen..." : "Einlass öffnen"}
        </button>
      </form>
    </div>
  );
}
