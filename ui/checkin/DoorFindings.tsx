import { useState } from "react";
import type { BackendClient } from "../backend/client";
import { FindingsList } from "../presence/FindingsList";
import { RecordFindingButton } from "../presence/RecordFindingButton";
import { recordFinding, type Finding } from "../presence/presence-api";
import "../presence/presence.css";

export const NO_DOOR_FINDINGS =
  "An diesem Einlass wurde noch keine Beschlussfähigkeit festgestellt.";

/**
 * The chair's quorum findings at the door. The door reads no findings of the meeting; it
 * shows those it recorded itself in this session, with figures and no names.
 */
export function DoorFindings({ client, eventId }: { client: BackendClient; eventId: string }) {
  const [findings, setFindings] = useState<Finding[]>([]);
  return (
    <section className="kiosk-findings presence-section" aria-label="Beschlussfähigkeit">
      <RecordFindingButton
        look="kiosk"
        record={(label) => recordFinding(client, eventId, label)}
        onRecorded={(finding) => setFindings((list) => [...list, finding])}
      />
      {findings.length > 0 && (
        <FindingsList findings={findings} look="kiosk" emptyText={NO_DOOR_FINDINGS} />
      )}
    </section>
  );
}
