import { useId, useState, type FormEvent } from "react";
import type { Result } from "../backend/result";
import type { PresenceAt } from "./presence-api";
import {
  clockWithSeconds,
  defaultQueryTime,
  formatWeight,
  instantOfTimeField,
  noLedgerText,
  timeFieldValue,
  findingPresentText,
  presentMemberVotingRight,
  verdict,
  weightRows,
} from "./presence-format";

export const NO_TIME = "Bitte gib einen vollständigen Zeitpunkt ein.";
export const NOBODY_PRESENT = "Zu diesem Zeitpunkt war niemand anwesend.";

interface Props {
  event: { status: string; finished_at: string | null };
  load: (at: Date) => Promise<Result<PresenceAt>>;
}

/** "Who was present at 19:42?": the figures and the members of one moment of a meeting. */
export function PresenceAtTime({ event, load }: Props) {
  const fieldId = useId();
  const [value, setValue] = useState(() => timeFieldValue(defaultQueryTime(event, new Date())));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [answer, setAnswer] = useState<PresenceAt | null>(null);

  async function query(e: FormEvent) {
    e.preventDefault();
    if (busy) return;
    const at = instantOfTimeField(value);
    if (!at) return setError(NO_TIME);
    setBusy(true);
    setError(null);
    const result = await load(at);
    setBusy(false);
    if (!result.ok) return setError(result.message);
    setAnswer(result.data);
  }

  return (
    <div className="presence-at">
      <form className="presence-at__query" onSubmit={(e) => void query(e)} noValidate>
        <label htmlFor={fieldId} className="presence-record__label">
          Zeitpunkt
        </label>
        <input
          id={fieldId}
          className="input presence-at__time"
          type="datetime-local"
          step={1}
          value={value}
          onChange={(e) => setValue(e.target.value)}
        />
        <button type="submit" className="button button--secondary" disabled={busy}>
          {busy ? "Laden…" : "Anzeigen"}
        </button>
      </form>
      {error && (
        <p className="presence-alert message message--error" role="alert">
          ⚠️ {error}
        </p>
      )}
      {answer && <PresenceAnswer answer={answer} status={event.status} />}
    </div>
  );
}

function PresenceAnswer({ answer, status }: { answer: PresenceAt; status: string }) {
  if (!answer.has_ledger) {
    return (
      <p className="presence-note" data-testid="presence-no-ledger">
        {noLedgerText(status)}
      </p>
    );
  }
  return (
    <div className="presence-at__answer" data-testid="presence-answer">
      <p className="presence-at__figures">
        <span>Um {clockWithSeconds(answer.at)} Uhr: </span>
        <strong data-testid="presence-present">{findingPresentText(answer)}</strong> anwesend ·{" "}
        <strong>{answer.required}</strong> erforderlich ·{" "}
        <span className={`presence-verdict presence-verdict--${answer.reached ? "yes" : "no"}`}>
          {verdict(answer.reached)}
        </span>
      </p>
      <dl className="presence-at__weights" aria-label="Stimmgewichte anwesend">
        {weightRows(answer.weights).map((row) => (
          <div key={row.type}>
            <dt>{row.name}</dt>
            <dd>{row.sum}</dd>
          </div>
        ))}
      </dl>
      {answer.members.length === 0 ? (
        <p className="presence-note">{NOBODY_PRESENT}</p>
      ) : (
        <table className="presence-at__members" aria-label="Anwesende Mitglieder">
          <thead>
            <tr>
              <th>Nr.</th>
              <th>Name</th>
              <th>Stimmrecht</th>
              <th>Gewicht</th>
              <th>Anwesend seit</th>
            </tr>
          </thead>
          <tbody>
            {answer.members.map((member) => (
              <tr key={member.member_id} data-testid="present-member">
                <td>{member.member_number ?? "–"}</td>
                <td>
                  {member.last_name}, {member.first_name}
                </td>
                <td>{presentMemberVotingRight(member)}</td>
                <td>{formatWeight(member.voting_weight)}</td>
                <td>{clockWithSeconds(member.since)} Uhr</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}
