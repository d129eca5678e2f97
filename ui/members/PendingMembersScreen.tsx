import { useCallback, useState } from "react";
import { useBackend } from "../backend/backend-context";
import { useOrganization } from "../backend/organization-state";
import { useLatestRequest } from "../backend/use-latest-request";
import { formatBerlinDateTime } from "../shared/dates";
import { announcePendingMembersChanged } from "../shared/pending-signal";
import { pendingListText } from "../shared/pending-text";
import { ErrorBanner } from "../kit/ErrorBanner";
import type { PendingMember } from "./member-types";
import { confirmMember, loadPendingMembers, rejectMember } from "./pending-api";
import "./members.css";

const NO_MEMBERS: PendingMember[] = [];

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
  const list = useLatestRequest(
    organizationId,
    useCallback((id: string) => loadPendingMembers(client, id), [client]),
  );
  const members = list.data ?? NO_MEMBERS;
  const [actionError, setActionError] = useState<string | null>(null);
  const [busyId, setBusyId] = useState<string | null>(null);
  // A refused confirm stays visible over the reload that follows it.
  const error = actionError ?? list.failure?.message ?? null;

  const load = () => {
    setActionError(null);
    list.reload();
  };

  const confirm = async (member: PendingMember) => {
    setBusyId(member.id);
    const confirmed = await confirmMember(client, member.id);
    setActionError(confirmed.ok ? null : confirmed.message);
    setBusyId(null);
    announcePendingMembersChanged();
    list.reload();
  };

  const reject = async (member: PendingMember) => {
    if (
      !window.confirm(
        `Mitglied "${member.first_name} ${member.last_name}" wirklich ablehnen und löschen?`,
      )
    )
      return;
    setBusyId(member.id);
    const rejected = await rejectMember(client, member.id);
    setActionError(rejected.ok ? null : rejected.message);
    setBusyId(null);
    announcePendingMembersChanged();
    list.reload();
  };

  const countText = list.data ? pendingListText(members.length) : null;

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
          <button type="button" className="button button--outline" onClick={load}>
            🔄 Aktualisieren
          </button>
        </div>
      </header>

      <ErrorBanner message={error} onRetry={load} />

      {countText && <div className="pending-notice">{countText}</div>}

      {list.data === null && list.failure ? null : list.loading ? (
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
