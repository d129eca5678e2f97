import { useState } from "react";
import { host } from "../host";
import { useDemoInfo } from "../shared/demo-info";
import type { MemberEntry } from "./types";
import "./demo-card-panel.css";

/** Members whose card can be laid: those with a number, in the order of the list. */
export function cardMembers(members: MemberEntry[]): MemberEntry[] {
  return members
    .filter((m) => m.memberNumber !== null && m.memberNumber !== "")
    .sort((a, b) =>
      `${a.lastName} ${a.firstName}`.localeCompare(`${b.lastName} ${b.firstName}`, "de"),
    );
}

export const BLANK_CARD_LYING =
  "Eine leere Demo-Karte liegt auf dem Leser. Lege jetzt mit „+ Neues Mitglied“ ein Mitglied an und drücke „NFC Karte beschreiben“.";

const memberLabel = (m: MemberEntry) => `${m.lastName}, ${m.firstName} (${m.memberNumber ?? ""})`;

/**
 * A demo start's door lays the virtual member card on the virtual reader: the card is read
 * as a real one would be, so reader, listener, check-in and banner all run. A blank card
 * waits there for "+ Neues Mitglied" to write it. An ordinary start renders nothing.
 */
export function DemoCardPanel({ members }: { members: MemberEntry[] }) {
  const demo = useDemoInfo();
  const [chosen, setChosen] = useState("");
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<{ ok: boolean; text: string } | null>(null);
  if (!demo) return null;

  if (!demo.card.available) {
    return (
      <section className="demo-card" aria-label="Demo-Karte" data-testid="demo-card-panel">
        <span className="demo-card__title">Demo-Karte</span>
        <span className="demo-card__missing" role="status">
          {demo.card.message}
        </span>
      </section>
    );
  }

  const candidates = cardMembers(members);
  const number = chosen || (candidates[0]?.memberNumber ?? "");
  const run = async (request: Parameters<typeof host.demoCard>[0]) => {
    setBusy(request.action !== "remove");
    setMessage(
      request.action === "blank"
        ? { ok: true, text: BLANK_CARD_LYING }
        : request.action === "present"
          ? { ok: true, text: "Die Karte liegt auf dem Leser…" }
          : null,
    );
    try {
      const answer = await host.demoCard(request);
      setMessage({ ok: answer.success, text: answer.message });
    } catch (error) {
      setMessage({ ok: false, text: error instanceof Error ? error.message : String(error) });
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="demo-card" aria-label="Demo-Karte" data-testid="demo-card-panel">
      <span className="demo-card__title">Demo-Karte auflegen</span>
      <select
        className="kiosk-input demo-card__member"
        aria-label="Demo-Mitglied"
        value={number}
        onChange={(e) => setChosen(e.target.value)}
      >
        {candidates.map((m) => (
          <option key={m.id} value={m.memberNumber ?? ""}>
            {memberLabel(m)}
          </option>
        ))}
      </select>
      <button
        type="button"
        className="kiosk-button kiosk-button--small"
        disabled={busy || number === ""}
        onClick={() => void run({ action: "present", memberNumber: number })}
      >
        Karte auflegen
      </button>
      <button
        type="button"
        className="kiosk-button kiosk-button--small kiosk-button--ghost"
        disabled={busy}
        title="Eine leere Karte, die „+ Neues Mitglied“ beschreiben kann"
        onClick={() => void run({ action: "blank" })}
      >
        Leere Karte auflegen
      </button>
      <button
        type="button"
        className="kiosk-button kiosk-button--small kiosk-button--ghost"
        onClick={() => void run({ action: "remove" })}
      >
        Karte wegnehmen
      </button>
      {message && (
        <span
          className={
            message.ok ? "demo-card__message" : "demo-card__message demo-card__message--failure"
          }
          role="status"
        >
          {message.text}
        </span>
      )}
    </section>
  );
}
