import { useCallback, useState, type FormEvent } from "react";
import { useBackend } from "../../backend/backend-context";
import { useLatestRequest } from "../../backend/use-latest-request";
import type { Colleague, ColleagueRole, IssuedInvitation } from "../../backend/database";
import { formatBerlinDate } from "../../shared/dates";
import { ConfirmDialog } from "../../kit/ConfirmDialog";
import { ErrorBanner } from "../../kit/ErrorBanner";
import { ErrorMessage, SuccessMessage } from "../../kit/FormMessages";
import { TextField } from "../../kit/TextField";
import {
  invitationProblem,
  invitationState,
  lastSignIn,
  memberSince,
  removalQuestion,
  ROLE_CHOICES,
  ROLE_NAMES,
} from "./colleague-rules";
import {
  inviteColleague,
  loadColleagues,
  removeColleague,
  setColleagueRole,
  withdrawInvitation,
} from "./colleagues-api";
import { SettingsPanel, SettingsPanelButton } from "./SettingsPanel";

function RoleChoice({
  id,
  label,
  value,
  disabled,
  onChange,
}: {
  id: string;
  label: string;
  value: ColleagueRole;
  disabled?: boolean;
  onChange: (role: ColleagueRole) => void;
}) {
  return (
    <select
      id={id}
      aria-label={label}
      className="input"
      value={value}
      disabled={disabled}
      onChange={(event) => onChange(event.target.value as ColleagueRole)}
    >
      {ROLE_CHOICES.map((role) => (
        <option key={role} value={role}>
          {ROLE_NAMES[role]}
        </option>
      ))}
    </select>
  );
}

/** The board's list of colleagues with their roles, the open invitations and a new one. */
export function ColleaguesSection({
  organizationId,
  currentUserId,
}: {
  organizationId: string;
  currentUserId: string;
}) {
  const client = useBackend();
  const loaded = useLatestRequest(
    organizationId,
    useCallback((id: string) => loadColleagues(client, id), [client]),
  );
  const overview = loaded.data;
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [email, setEmail] = useState("");
  const [role, setRole] = useState<ColleagueRole>("office");
  const [issued, setIssued] = useState<IssuedInvitation | null>(null);
  const [removing, setRemoving] = useState<Colleague | null>(null);

  const run = async (change: () => Promise<{ ok: boolean; message?: string }>) => {
    setError(null);
    setBusy(true);
    const done = await change();
    if (!done.ok) setError(done.message ?? null);
    loaded.reload();
    setBusy(false);
    return done.ok;
  };

  const invite = async (event: FormEvent) => {
    event.preventDefault();
    setIssued(null);
    const problem = invitationProblem(email);
    if (problem) {
      setError(problem);
      return;
    }
    await run(async () => {
      const answer = await inviteColleague(client, email, role);
      if (answer.ok) {
        setIssued(answer.data);
        setEmail("");
      }
      return answer;
    });
  };

  const remove = async (colleague: Colleague) => {
    setRemoving(null);
    await run(() => removeColleague(client, colleague.user_id));
  };

  return (
    <SettingsPanel name="colleagues" title="Kolleginnen und Kollegen">
      <p className="settings-text">
        Der <strong>Vorstand</strong> darf alles, auch die Einstellungen der Organisation und die
        Kolleginnen und Kollegen. Das <strong>Büro</strong> pflegt Mitglieder, Kategorien und
        Veranstaltungen.
      </p>
      <ErrorBanner message={loaded.failure?.message ?? null} onRetry={loaded.reload} />
      <ErrorMessage text={error} />
      {overview && (
        <table className="colleagues-table">
          <thead>
            <tr>
              <th>Name / E-Mail</th>
              <th>Rolle</th>
              <th>Dabei seit</th>
              <th>Letzte Anmeldung</th>
              <th aria-label="Aktionen" />
            </tr>
          </thead>
          <tbody>
            {overview.colleagues.map((colleague) => (
              <tr key={colleague.user_id} data-testid="colleague">
                <td>
                  {colleague.name !== colleague.email && <strong>{colleague.name} </strong>}
                  <span>{colleague.email}</span>
                  {colleague.user_id === currentUserId && " (du)"}
                </td>
                <td>
                  <RoleChoice
                    id={`colleague-role-${colleague.user_id}`}
                    label={`Rolle von ${colleague.email}`}
                    value={colleague.role}
                    disabled={busy}
                    onChange={(next) =>
                      void run(() => setColleagueRole(client, colleague.user_id, next))
                    }
                  />
                </td>
                <td>{memberSince(colleague.member_since)}</td>
                <td>{lastSignIn(colleague.last_sign_in_at)}</td>
                <td>
                  <button
                    type="button"
                    className="button button--danger-soft"
                    disabled={busy}
                    onClick={() => setRemoving(colleague)}
                  >
                    Entfernen
                  </button>
                </td>
              </tr>
            ))}
            {overview.invitations.map((invitation) => (
              <tr key={invitation.id} data-testid="invitation">
                <td>{invitation.email}</td>
                <td>{ROLE_NAMES[invitation.role]}</td>
                <td colSpan={2}>
                  {invitationState(invitation) === "expired"
                    ? "Einladung abgelaufen"
                    : `Eingeladen, gültig bis ${formatBerlinDate(invitation.expires_at)}`}
                </td>
                <td>
                  <button
                    type="button"
                    className="button button--secondary"
                    disabled={busy}
                    onClick={() => void run(() => withdrawInvitation(client, invitation.id))}
                  >
                    Zurückziehen
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {issued && (
        <div className="colleagues-code" role="status">
          <SuccessMessage text={`Einladung für ${issued.email} angelegt.`} />
          <p className="settings-text">
            Gib diesen Code an {issued.email} weiter. Er wird nur jetzt angezeigt und gilt 7 Tage
            bis {formatBerlinDate(issued.expires_at)}, einmal:
          </p>
          <p className="colleagues-code__value" data-testid="invitation-code">
            {issued.code}
          </p>
          <p className="settings-hint">
            Eine E-Mail mit dem Code geht an {issued.email}, sofern der Server Mails verschickt –
            gib den Code trotzdem selbst weiter. So geht es weiter: Die Person registriert sich mit
            dieser E-Mail-Adresse (oder meldet sich an) und wählt dann „Einladung annehmen“.
          </p>
        </div>
      )}
      <form className="form-stack" onSubmit={(event) => void invite(event)}>
        <div className="settings-grid">
          <TextField
            id="colleague-invite-email"
            label="E-Mail-Adresse"
            type="email"
            value={email}
            onChange={setEmail}
          />
          <div className="field">
            <label htmlFor="colleague-invite-role">Rolle</label>
            <RoleChoice id="colleague-invite-role" label="Rolle" value={role} onChange={setRole} />
          </div>
        </div>
        <SettingsPanelButton busy={busy} label="Einladen" busyLabel="Bitte warten..." />
      </form>
      {removing && (
        <ConfirmDialog
          title="Kollegin oder Kollegen entfernen"
          message={removalQuestion(removing.name)}
          confirmLabel="Ja, entfernen"
          danger
          onConfirm={() => void remove(removing)}
          onCancel={() => setRemoving(null)}
        />
      )}
    </SettingsPanel>
  );
}
