import { useCallback, useEffect, useRef, useState } from "react";
import { useBackend } from "../backend/backend-context";
import { useOrganization } from "../backend/organization-state";
import { useBackendError } from "../backend/use-backend-error";
import { formatBerlinDateTime } from "../shared/dates";
import { announcePendingMembersChanged } from "../shared/pending-signal";
import { pendingListText } from "../shared/pending-text";
import { ErrorBanner } from "../shell/ErrorBanner";
import type { PendingMember } from "./member-types";
import { confirmMember, loadPendingMembers, rejectMember } from "./pending-api";
import "./members.css";

const LOAD_FALLBACK = "Fehler beim Laden der vorläufigen Mitglieder.";
const CONFIRM_FALLBACK = "Fehler beim Bestätigen des Mitglieds.";

function VotingRightDetail({ member }: { member: PendingMember }) {
  if (member.voting_right_type === "full")
    return (
      <span>
        ⚖️ <span className="voting--full">Vollstimmrecht</span>
      </span>
    );
  if (member.voting_right_type === "partial")
    return (
      <span>
        ⚖️ <span className="voting--partial">Teilstimmrecht</span>
      </span>
    );
  return null;
}

function PendingCard({
  member,
  busy,
  onConfirm,
  onReject,
}: {
  member: PendingMember;
  busy: boolean;
  onConfirm: () => void;
  onReject: () => void;
}) {
  return (
    <article
      className={busy ? "pending-card pending-card--busy" : "pending-card"}
      aria-label={`${member.first_name} ${member.last_name}`}
    >
      <div className="pending-card__body">
        <div className="pending-card__name">
          {member.first_name} {member.last_name}
          <span className="badge-provisional">VORLÄUFIG</span>
        </div>
        <div className="pending-card__details">
          <span>🪪 #{member.member_number ?? ""}</span>
          {member.category_name && <span>📂 {member.category_name}</span>}
          <VotingRightDetail member={member} />
          {member.event_name && <span>📅 Angelegt bei: {member.event_name}</span>}
          <span>🕐 {formatBerlinDateTime(member.created_at)}</span>
        </div>
      </div>
      <div className="pending-card__actions">
        <button
          type="button"
          className="button button--success-soft"
          disabled={busy}
          onClick={onConfirm}
        >
          ✓ Bestätigen
        </button>
        <button
          type="button"
          className="button button--danger-soft"
          disabled={busy}
          onClick={onReject}
        >
          ✕ Ablehnen
        </button>
      </div>
    </article>
  );
}

export function PendingMembersScreen() {
  const client = useBackend();
  const { organization } = useOrganization();
  const organizationId = organization?.id ?? null;
  const { error, clearError, handleError } = useBackendError();

  const [members, setMembers] = useState<PendingMember[]>([]);
  const [loading, setLoading] = useState(true);
  const [busyId, setBusyId] = useState<string | null>(null);
  const loadsRunning = useRef(0);

  const read = useCallback(() => {
    if (!organizationId) return Promise.resolve();
    loadsRunning.current += 1;
    return loadPendingMembers(client, organizationId).then((answer) => {
      if (answer.members) setMembers(answer.members);
      else handleError(answer.error, LOAD_FALLBACK);
      loadsRunning.current -= 1;
      if (loadsRunning.current === 0) setLoading(false);
    });
  }, [client, organizationId, handleError]);

  // The screen opens loading and without an error; only the later reads reset them.
  useEffect(() => {
    void read();
  }, [read]);

  const load = ({ keepError = false } = {}) => {
    if (!organizationId) return Promise.resolve();
    if (!keepError) clearError();
    setLoading(true);
    return read();
  };

  const confirm = async (member: PendingMember) => {
    setBusyId(member.id);
    const { error: failure } = await confirmMember(client, member.id);
    if (failure) handleError(failure, CONFIRM_FALLBACK);
    setBusyId(null);
    announcePendingMembersChanged();
    await load({ keepError: failure !== null });
  };

  const reject = async (member: PendingMember) => {
    if (
      !window.confirm(
        `Mitglied "${member.first_name} ${member.last_name}" wirklich ablehnen und löschen?`,
      )
    )
      return;
    setBusyId(member.id);
    await rejectMember(client, member.id);
    setBusyId(null);
    announcePendingMembersChanged();
    await load();
  };

  const countText = pendingListText(members.length);

  return (
    <section className="pending-screen">
      <header className="page-header">
        <div>
          <h1 className="page-title">Vorläufige Mitglieder</h1>
          <p className="page-subtitle">
            Vom Einlass-Terminal angelegte Mitglieder die bestätigt werden müssen
          </p>
        </div>
        <div className="page-header__actions">
          <button type="button" className="button button--outline" onClick={() => void load()}>
            🔄 Aktualisieren
          </button>
        </div>
      </header>

      <ErrorBanner message={error} onRetry={() => void load()} />

      {countText && <div className="pending-notice">{countText}</div>}

      {loading ? (
        <div className="empty-state">Laden...</div>
      ) : members.length === 0 ? (
        <div className="card panel pending-empty">
          <div className="pending-empty__icon" aria-hidden="true">
            ✅
          </div>
          <div>Keine vorläufigen Mitglieder – alles bestätigt!</div>
        </div>
      ) : (
        <div className="pending-list">
          {members.map((member) => (
            <PendingCard
              key={member.id}
              member={member}
              busy={busyId === member.id}
              onConfirm={() => void confirm(member)}
              onReject={() => void reject(member)}
            />
          ))}
        </div>
      )}
    </section>
  );
}
