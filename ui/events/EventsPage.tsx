import { useCallback, useEffect, useRef, useState } from "react";
import { useBackend } from "../backend/backend-context";
import { useOrganization } from "../backend/organization-state";
import { ConfirmDialog } from "../kit/ConfirmDialog";
import { ErrorBanner } from "../kit/ErrorBanner";
import { CreateEventForm } from "./CreateEventForm";
import { EventCard } from "./EventCard";
import { EventDetailDialog, type ConfirmRequest } from "./EventDetailDialog";
import { EMPTY_EDITOR, editorProblem, valuesFromEditor, type EditorFields } from "./event-editor";
import { groupEvents, retentionNotice, STATUS_COLORS } from "./event-list";
import type { EventRow, EventStatus } from "./event-row";
import { createEvent } from "./events-api";
import type { DownloadNotice } from "./export/download-report";
import { runExport, type ExportKind } from "./export/run-export";
import type { SetField } from "./EditorInputs";
import { useEventList } from "./useEventList";
import { useVotingMemberCount } from "./use-voting-member-count";
import { countOf } from "../shared/plural";
import "./events.css";

const GROUP_TITLES: Record<EventStatus, string> = {
  running: "Läuft",
  planned: "Geplant",
  finished: "Beendet",
};

export function EventsPage() {
  const client = useBackend();
  const { organization } = useOrganization();
  const organizationId = organization?.id ?? null;
  const { events, loaded, failure, reload } = useEventList(client, organizationId);

  const [showCreate, setShowCreate] = useState(false);
  const [createError, setCreateError] = useState<string | null>(null);
  const [createBusy, setCreateBusy] = useState(false);
  const [fields, setFields] = useState<EditorFields>(EMPTY_EDITOR);
  const [selected, setSelected] = useState<EventRow | null>(null);
  const [pending, setPending] = useState<ConfirmRequest | null>(null);
  const [exporting, setExporting] = useState<Set<string>>(new Set());
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const [notices, setNotices] = useState<Record<string, DownloadNotice>>({});

  const setField: SetField = useCallback(
    (key, value) => setFields((f) => ({ ...f, [key]: value })),
    [],
  );

  // A new meeting starts from the register's figure rather than 0; once per opening, and
  // never over a number the user already typed.
  const registerCount = useVotingMemberCount(client, organizationId, showCreate);
  const presetDone = useRef(false);
  useEffect(() => {
    if (!showCreate) presetDone.current = false;
    else if (registerCount !== null && !presetDone.current) {
      presetDone.current = true;
      setFields((f) =>
        f.memberCount === EMPTY_EDITOR.memberCount
          ? { ...f, memberCount: String(registerCount) }
          : f,
      );
    }
  }, [showCreate, registerCount]);
  const closeMenu = useCallback(() => setMenuFor(null), []);

  async function create() {
    if (!organizationId) return;
    const problem = editorProblem(fields);
    if (problem) return setCreateError(problem);
    setCreateBusy(true);
    setCreateError(null);
    const saved = await createEvent(client, organizationId, valuesFromEditor(fields));
    setCreateBusy(false);
    if (!saved.ok) return setCreateError(`Fehler: ${saved.message}`);
    setFields(EMPTY_EDITOR);
    setShowCreate(false);
    void reload();
  }

  function startExport(event: EventRow, kind: ExportKind) {
    setMenuFor(null);
    setExporting((s) => new Set(s).add(event.id));
    setNotices((all) => {
      const others = { ...all };
      delete others[event.id];
      return others;
    });
    void runExport(
      client,
      event,
      kind,
      () =>
        setExporting((s) => {
          const next = new Set(s);
          next.delete(event.id);
          return next;
        }),
      (notice) => setNotices((all) => ({ ...all, [event.id]: notice })),
      organization && { name: organization.name, city: organization.contact_city },
    );
  }

  const groups = groupEvents(events);
  const notice = retentionNotice(groups.finished.length);
  const now = new Date();

  const renderGroup = (status: EventStatus, list: EventRow[]) => (
    <section className="event-group" key={status} aria-label={GROUP_TITLES[status]}>
      <h2 className="event-group__title">
        <span className="event-group__dot" style={{ background: STATUS_COLORS[status] }} />
        {GROUP_TITLES[status]} <span className="event-group__count">({list.length})</span>
      </h2>
      {list.length === 0 && status === "planned" && (
        <div className="event-card event-card--empty">Keine geplanten Veranstaltungen.</div>
      )}
      {list.map((event) => (
        <EventCard
          key={event.id}
          event={event}
          now={now}
          onOpen={setSelected}
          exportControl={
            status === "finished"
              ? {
                  menuOpen: menuFor === event.id,
                  exporting: exporting.has(event.id),
                  notice: notices[event.id] ?? null,
                  onToggleMenu: () => setMenuFor((open) => (open === event.id ? null : event.id)),
                  onCloseMenu: closeMenu,
                  onExport: (kind) => startExport(event, kind),
                }
              : undefined
          }
        />
      ))}
    </section>
  );

  return (
    <div className="events-page">
      <header className="events-page__header">
        <div>
          <h1 className="events-page__title">Veranstaltungen</h1>
          <p className="events-page__subtitle">
            {loaded ? `${countOf(events.length, "Veranstaltung", "Veranstaltungen")} gesamt` : "–"}
          </p>
        </div>
        <button
          type="button"
          className="button button--primary"
          onClick={() => setShowCreate((s) => !s)}
        >
          + Neue Veranstaltung
        </button>
      </header>

      <ErrorBanner message={failure?.message ?? null} onRetry={reload} />

      {notice && (
        <div className={`retention-notice retention-notice--${notice.level}`} role="status">
          {notice.text}
        </div>
      )}

      {showCreate && (
        <CreateEventForm
          fields={fields}
          setField={setField}
          error={createError}
          busy={createBusy}
          registerCount={registerCount}
          onSave={() => void create()}
          onCancel={() => {
            setShowCreate(false);
            setCreateError(null);
          }}
        />
      )}

      {loaded && groups.running.length > 0 && renderGroup("running", groups.running)}
      {loaded && renderGroup("planned", groups.planned)}
      {loaded && groups.finished.length > 0 && renderGroup("finished", groups.finished)}

      {!loaded && !failure && <p className="events-page__loading">Laden...</p>}

      {selected && (
        <EventDetailDialog
          key={selected.id}
          event={selected}
          fields={fields}
          setField={setField}
          setFields={setFields}
          onClose={() => setSelected(null)}
          onChanged={() => void reload()}
          confirm={setPending}
        />
      )}
      {pending && (
        <ConfirmDialog
          title={pending.title}
          message={pending.message}
          confirmLabel={pending.confirmLabel}
          cancelLabel="Abbrechen"
          danger={pending.danger !== false}
          onCancel={() => setPending(null)}
          onConfirm={() => {
            setPending(null);
            pending.onConfirm();
          }}
        />
      )}
    </div>
  );
}
