import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useBackend } from "../backend/backend-context";
import { useOrganization } from "../backend/organization-state";
import type { Failure } from "../backend/result";
import { useLatestRequest } from "../backend/use-latest-request";
import { host } from "../host";
import { announcePendingMembersChanged } from "../shared/pending-signal";
import { ConfirmDialog } from "../kit/ConfirmDialog";
import { ErrorBanner } from "../kit/ErrorBanner";
import { writeMemberCard } from "./card-writing";
import { CARD_WAITING_TEXT, CardWriteOverlay, type CardWriteState } from "./CardWriteOverlay";
import { EditMemberDialog } from "./EditMemberDialog";
import { invalidNewMemberFields } from "./member-form-rules";
import { createMemberSearch } from "./member-search";
import type { CategoryChoice, MemberFields, MemberRow } from "./member-types";
import { EMPTY_MEMBER_FIELDS, isMemberField, type MemberField } from "./MemberFieldsEditor";
import { MemberTable } from "./MemberTable";
import {
  createMember,
  deleteMember,
  FIRST_MEMBERS,
  loadCategoryChoices,
  loadFirstMembers,
  loadMembers,
  nextMemberNumber,
  storeCardUid,
  updateMember,
} from "./members-api";
import { NewMemberForm } from "./NewMemberForm";
import { useRegister } from "./use-register";
import { RegisterTransferButtons } from "./transfer/RegisterTransferButtons";
import "./members.css";
import { countOf } from "../shared/plural";

const CARD_SUCCESS_CLOSE_MS = 3000;
const NO_MEMBERS: MemberRow[] = [];
const NO_CATEGORIES: CategoryChoice[] = [];

/** Runs `work` when the window is idle (or soon, where it cannot tell); returns the cancel. */
function whenIdle(work: () => void): () => void {
  if (typeof window.requestIdleCallback === "function") {
    const idle = window.requestIdleCallback(work, { timeout: 500 });
    return () => window.cancelIdleCallback(idle);
  }
  const timer = window.setTimeout(work, 100);
  return () => window.clearTimeout(timer);
}

export function MembersScreen() {
  const client = useBackend();
  const { organization } = useOrganization();
  const organizationId = organization?.id ?? null;

  const register = useRegister(
    organizationId,
    useMemo(
      () => ({
        first: (id: string) => loadFirstMembers(client, id),
        size: FIRST_MEMBERS,
        all: (id: string) => loadMembers(client, id),
      }),
      [client],
    ),
  );
  const categoriesRequest = useLatestRequest(
    organizationId,
    useCallback((id: string) => loadCategoryChoices(client, id), [client]),
  );
  const members = register.rows ?? NO_MEMBERS;
  const categories = categoriesRequest.data ?? NO_CATEGORIES;
  // Rows to show, perhaps only the first members; the count, a search and the export wait
  // for the whole register (`complete`).
  const loaded = register.rows !== null;
  const complete = register.complete;
  const reloadMembers = register.reload;
  const reloadCategories = categoriesRequest.reload;
  const retryLoads = useCallback(() => {
    reloadMembers();
    reloadCategories();
  }, [reloadMembers, reloadCategories]);
  const loadFailure = register.failure ?? categoriesRequest.failure;

  const [search, setSearch] = useState("");
  const [formOpen, setFormOpen] = useState(false);
  const [draft, setDraft] = useState<MemberFields>(EMPTY_MEMBER_FIELDS);
  const [invalid, setInvalid] = useState<ReadonlySet<MemberField>>(new Set());
  const [saving, setSaving] = useState(false);
  const [formError, setFormError] = useState<string | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);

  const [editing, setEditing] = useState<MemberRow | null>(null);
  const [deleting, setDeleting] = useState<MemberRow | null>(null);
  const [card, setCard] = useState<CardWriteState | null>(null);
  const closeTimer = useRef<number | undefined>(undefined);

  useEffect(() => () => window.clearTimeout(closeTimer.current), []);

  const search_ = useMemo(() => createMemberSearch(members), [members]);
  const searching = search !== "";
  const shown = useMemo(
    () => (complete || !searching ? search_(search) : NO_MEMBERS),
    [search_, search, complete, searching],
  );
  const confirmedCount = useMemo(() => members.filter((m) => m.is_confirmed).length, [members]);
  // The search's index is built once the register is shown, before the first keystroke.
  useEffect(() => (complete ? whenIdle(search_.prepare) : undefined), [search_, complete]);

  const refuseNewMember = (failure: Failure) => {
    setFormError(`Fehler: ${failure.message}`);
    if (isMemberField(failure.field)) setInvalid(new Set([failure.field]));
    setSaving(false);
  };

  const saveNewMember = async () => {
    if (!organizationId) return;
    const wrong = invalidNewMemberFields(draft);
    setInvalid(wrong);
    if (wrong.size > 0) return;
    setFormError(null);
    setSaving(true);
    const number = await nextMemberNumber(client, organizationId);
    if (!number.ok) return refuseNewMember(number);
    const created = await createMember(client, organizationId, number.data, draft);
    if (!created.ok) return refuseNewMember(created);
    setDraft(EMPTY_MEMBER_FIELDS);
    setFormOpen(false);
    setSaving(false);
    reloadMembers();
  };

  /** Null when saved; the dialog then closes. A refusal keeps it open with its values. */
  const saveEdit = async (member: MemberRow, fields: MemberFields): Promise<Failure | null> => {
    const saved = await updateMember(client, member.id, fields);
    if (!saved.ok) return saved;
    setEditing(null);
    reloadMembers();
    return null;
  };

  const confirmDelete = async (member: MemberRow) => {
    setDeleting(null);
    const deleted = await deleteMember(client, member.id);
    setActionError(deleted.ok ? null : deleted.message);
    reloadMembers();
    if (deleted.ok && !member.is_confirmed) announcePendingMembersChanged();
  };

  const closeCard = useCallback(() => {
    window.clearTimeout(closeTimer.current);
    setCard(null);
  }, []);

  const writeCard = useCallback(
    async (member: MemberRow) => {
      const memberNumber = member.member_number;
      if (!memberNumber) return;
      const base = { firstName: member.first_name, lastName: member.last_name, memberNumber };
      setCard({ ...base, phase: "waiting", status: CARD_WAITING_TEXT });
      const outcome = await writeMemberCard(memberNumber, host.writeCard, async (uid) => {
        const stored = await storeCardUid(client, member.id, uid);
        setActionError(stored.ok ? null : stored.message);
        reloadMembers();
      });
      setCard({ ...base, ...outcome });
      if (outcome.phase === "error") return;
      window.clearTimeout(closeTimer.current);
      closeTimer.current = window.setTimeout(() => setCard(null), CARD_SUCCESS_CLOSE_MS);
    },
    [client, reloadMembers],
  );

  const onEdit = useCallback((member: MemberRow) => setEditing(member), []);
  const onDelete = useCallback((member: MemberRow) => setDeleting(member), []);
  const onWriteCard = useCallback((member: MemberRow) => void writeCard(member), [writeCard]);

  return (
    <section className="members-screen">
      <header className="page-header">
        <div>
          <h1 className="page-title">Mitglieder</h1>
          <p className="page-subtitle">
            {complete
              ? countOf(confirmedCount, "bestätigtes Mitglied", "bestätigte Mitglieder")
              : "– bestätigte Mitglieder"}
          </p>
        </div>
        <div className="page-header__actions">
          <RegisterTransferButtons
            organizationId={organizationId}
            organizationName={organization?.name ?? ""}
            shownMembers={complete ? shown : NO_MEMBERS}
            onImported={() => void reloadMembers()}
          />
          <button
            type="button"
            className="button button--primary"
            onClick={() => setFormOpen((open) => !open)}
          >
            + Neues Mitglied
          </button>
        </div>
      </header>

      <ErrorBanner message={loadFailure?.message ?? null} onRetry={retryLoads} />
      <ErrorBanner message={actionError} />

      {formOpen && (
        <NewMemberForm
          fields={draft}
          categories={categories}
          invalid={invalid}
          saving={saving}
          error={formError}
          onChange={(next) => {
            setInvalid(
              (marked) => new Set([...marked].filter((field) => next[field] === draft[field])),
            );
            setDraft(next);
          }}
          onSave={() => void saveNewMember()}
          onCancel={() => {
            setFormOpen(false);
            setFormError(null);
          }}
        />
      )}

      <div className="search">
        <input
          className="input"
          type="search"
          aria-label="Mitglieder durchsuchen"
          placeholder="Suche nach Name, E-Mail oder Mitgliedsnummer..."
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
      </div>

      {!loaded ? (
        loadFailure ? null : (
          <div className="empty-state">Laden...</div>
        )
      ) : !complete && searching ? (
        // only the first members are there yet: a search waits for all of them
        <div className="empty-state">Laden...</div>
      ) : shown.length === 0 ? (
        <div className="empty-state">
          {searching ? "Keine Mitglieder gefunden." : "Noch keine Mitglieder angelegt."}
        </div>
      ) : (
        <MemberTable
          members={shown}
          complete={complete}
          onEdit={onEdit}
          onWriteCard={onWriteCard}
          onDelete={onDelete}
        />
      )}

      {editing && (
        <EditMemberDialog
          member={editing}
          categories={categories}
          onSave={(fields) => saveEdit(editing, fields)}
          onClose={() => setEditing(null)}
        />
      )}

      {deleting && (
        <ConfirmDialog
          title="Mitglied löschen"
          message={`Möchtest du "${deleting.first_name} ${deleting.last_name}" wirklich löschen? Diese Aktion kann nicht rückgängig gemacht werden.`}
          confirmLabel="Löschen"
          danger
          onConfirm={() => void confirmDelete(deleting)}
          onCancel={() => setDeleting(null)}
        />
      )}

      {card && <CardWriteOverlay state={card} onClose={closeCard} />}
    </section>
  );
}
