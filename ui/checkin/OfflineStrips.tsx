import { useState } from "react";
import { saveFile } from "../events/export/download-report";
import {
  damagedText,
  leftBehindText,
  offlineText,
  refusedCsv,
  refusedTexts,
  sendingText,
} from "./offline-rules";
import type { MemberEntry } from "./types";
import type { OfflineDoor } from "./use-offline-door";

const fileNameFor = (eventName: string) =>
  `einlass-nicht-uebertragen-${eventName.replace(/[^A-Za-z0-9äöüÄÖÜß-]+/g, "-").slice(0, 40)}.csv`;

/** What the door says about its journal: offline, sending, left behind, refused, damaged. */
export function OfflineStrips({
  door,
  members,
  eventName,
}: {
  door: OfflineDoor;
  members: MemberEntry[];
  eventName: string;
}) {
  const [saved, setSaved] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  async function saveRefused() {
    setSaving(true);
    const notice = await saveFile(
      fileNameFor(eventName),
      refusedCsv(door.refused, members),
      "text/csv;charset=utf-8",
    );
    setSaved(notice.text);
    setSaving(false);
  }

  return (
    <>
      {door.sendingLeft !== null ? (
        <div className="kiosk-offline" role="status" data-testid="offline-strip">
          {sendingText(door.sendingLeft)}
        </div>
      ) : door.offline ? (
        <div className="kiosk-offline" role="status" data-testid="offline-strip">
          {offlineText(door.waiting.length)}
        </div>
      ) : (
        door.leftBehind > 0 &&
        door.waiting.length > 0 && (
          <div className="kiosk-offline" role="status" data-testid="left-behind">
            <span>{leftBehindText(door.waiting.length)}</span>
            <button
              type="button"
              className="kiosk-button kiosk-button--ghost"
              onClick={() => void door.send()}
            >
              Jetzt übertragen
            </button>
          </div>
        )
      )}
      {door.damaged > 0 && (
        <div className="kiosk-alert" role="status" data-testid="journal-damaged">
          <span>⚠️ {damagedText(door.damaged)}</span>
        </div>
      )}
      {door.refused.length > 0 && (
        <div className="kiosk-alert" role="alert" data-testid="sync-refused">
          <span>
            {refusedTexts(door.refused).map((text) => (
              <span key={text} className="kiosk-offline__line">
                ⚠️ {text}
              </span>
            ))}
            <span className="kiosk-offline__line">
              Sie bleiben im Journal dieses Rechners gespeichert.
            </span>
            {saved && <span className="kiosk-offline__line">{saved}</span>}
          </span>
          <button
            type="button"
            className="kiosk-button kiosk-button--ghost"
            disabled={saving}
            onClick={() => void saveRefused()}
          >
            Als CSV speichern
          </button>
        </div>
      )}
    </>
  );
}
