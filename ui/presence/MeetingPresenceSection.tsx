import { useCallback, useEffect, useState } from "react";
import { useBackend } from "../backend/backend-context";
import { FindingsList } from "./FindingsList";
import { PresenceAtTime } from "./PresenceAtTime";
import { RecordFindingButton } from "./RecordFindingButton";
import {
  annotateFinding,
  loadFindings,
  loadPresenceAt,
  recordFinding,
  type Finding,
} from "./presence-api";
import "./presence.css";

export const NO_FINDINGS_YET = "Bisher wurde keine Beschlussfähigkeit festgestellt.";

interface Props {
  event: { id: string; status: string; finished_at: string | null };
}

const replaced = (list: readonly Finding[], finding: Finding) =>
  list.map((f) => (f.id === finding.id ? finding : f));

/**
 * The event dialog's part about presence over time: the quorum findings (recorded here while
 * the meeting runs, annotated at any time) and who was present at a chosen moment.
 */
export function MeetingPresenceSection({ event }: Props) {
  const client = useBackend();
  const [findings, setFindings] = useState<Finding[] | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);

  const load = useCallback(async () => {
    const answer = await loadFindings(client, event.id);
    if (!answer.ok) return setLoadError(answer.message);
    setLoadError(null);
    setFindings(answer.data);
  }, [client, event.id]);

  useEffect(() => {
    void Promise.resolve().then(load);
  }, [load]);

  return (
    <>
      <section className="presence-section" aria-label="Beschlussfähigkeit">
        <h3 className="presence-section__title">Feststellungen der Beschlussfähigkeit</h3>
        {event.status === "running" && (
          <RecordFindingButton
            look="office"
            record={(label) => recordFinding(client, event.id, label)}
            onRecorded={(finding) => {
              setFindings((list) => [...(list ?? []), finding]);
              // the door may have recorded findings meanwhile
              void load();
            }}
          />
        )}
        {loadError && (
          <div className="presence-alert message message--error" role="alert">
            ⚠️ {loadError}{" "}
            <button type="button" className="presence-link" onClick={() => void load()}>
              Erneut versuchen
            </button>
          </div>
        )}
        {findings && (
          <FindingsList
            findings={findings}
            look="office"
            emptyText={NO_FINDINGS_YET}
            annotate={(finding, text) => annotateFinding(client, finding.id, text)}
            onAnnotated={(finding) => setFindings((list) => replaced(list ?? [], finding))}
          />
        )}
      </section>
      <section className="presence-section" aria-label="Anwesenheit zu einem Zeitpunkt">
        <h3 className="presence-section__title">Anwesenheit zu einem Zeitpunkt</h3>
        <PresenceAtTime event={event} load={(at) => loadPresenceAt(client, event.id, at)} />
      </section>
    </>
  );
}
