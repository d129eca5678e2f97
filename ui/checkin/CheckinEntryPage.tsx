import { useState } from "react";
import { useLocation, useNavigate } from "react-router-dom";
import { isConnectionFailure, translateBackendError } from "../backend/errors";
import { demoDoorFrom } from "../shared/demo-info";
import { otherRunningMessage, tooEarlyMessage } from "../events/meeting-start";
import { openCheckin, type DoorOpening } from "./checkin-api";
import { writeHandover } from "./handover";
import { CodeEntryPanel } from "./CodeEntryPanel";
import { useKioskClientFactory } from "./kiosk-client";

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
  // The start page's demo panel fills in its codes; the operator still opens the door.
  const prefill = demoDoorFrom(useLocation().state);
  const [checkinId, setCheckinId] = useState(prefill?.checkinId ?? "");
  const [pin, setPin] = useState(prefill?.pin ?? "");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  async function open() {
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
    <CodeEntryPanel
      title="Tessaro"
      subtitle="Einlass-Terminal"
      idLabel="Einlass-ID"
      pinLabel="Einlass-PIN"
      submitLabel="Einlass öffnen"
      codeId={checkinId}
      pin={pin}
      busy={busy}
      error={error}
      onCodeIdChange={setCheckinId}
      onPinChange={setPin}
      onSubmit={() => void open()}
    />
  );
}
