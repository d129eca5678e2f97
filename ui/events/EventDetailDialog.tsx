import { useEffect, useId, useReducer, type FormEvent } from "react";
import { useBackend } from "../backend/backend-context";
import { MeetingPresenceSection } from "../presence/MeetingPresenceSection";
import { formatMeetingDate } from "../shared/dates";
import { MEMBER_COUNT_MISSING, stillMissingText } from "../shared/quorum";
import { quorumFigures } from "../shared/quorum-progress";
import { ErrorMessage } from "../kit/FormMessages";
import { LastChanged } from "../backend/organization-changes-line";
import { SaveCancelButtons } from "../kit/SaveCancelButtons";
import { useDialogFocus } from "../kit/useDialogFocus";
import { EditorInput, PlusOneCheckbox, type SetField } from "./EditorInputs";
import {
  editorFromEvent,
  editorProblem,
  memberCountProblem,
  numberOf,
  valuesFromEditor,
  type EditorFields,
} from "./event-editor";
import { eventDialogReducer, initialEventDialogState } from "./event-dialog-state";
import { deletionLine, deletionMoment } from "./event-list";
import type { EventRow, EventStatus } from "./event-row";
import {
  deleteEventIf,
  finishEventIf,
  loadEvent,
  loadPresence,
  saveRunningEventIf,
  savePlannedEventIf,
  setDeletionIf,
  startEventNow,
  type ApiResult,
} from "./events-api";
import { otherRunningMessage } from "./meeting-start";
import { RegisterCountHint } from "./RegisterCountHint";
import { LateMovementsNote } from "./LateMovementsNote";
import { useVotingMemberCount } from "./use-voting-member-count";

/** While a meeting runs the dialog follows the door, as often as the door reloads. */
export const PRESENCE_REFRESH_MS = 10_000;

export interface ConfirmRequest {
  title: string;
  message: string;
  confirmLabel: string;
  onConfirm: () => void;
  /** Destructive unless said otherwise. */
  danger?: boolean;
}

export const CHANGED_MEANWHILE = "Die Veranstaltung wurde inzwischen geändert.";

export interface EventDetailDialogProps {
  event: EventRow;
  fields: EditorFields;
  setField: SetField;
  setFields: (fields: EditorFields) => void;
  onClose: () => void;
  /** The list must be loaded again. */
  onChanged: () => void;
  confirm: (request: ConfirmRequest) => void;
}

const BADGES: Record<EventStatus, { text: string; className: string }> = {
  running: { text: "🟢 Läuft", className: "status-badge status-badge--running" },
  planned: { text: "🔵 Geplant", className: "status-badge status-badge--planned" },
  finished: { text: "⚫ Beendet", className: "status-badge status-badge--finished" },
};

const FINISH_CONFIRM = {
  title: "Event beenden",
  message: "Möchtest du dieses Event wirklich beenden? Dies kann nicht rückgängig gemacht werden.",
  confirmLabel: "Event beenden",
};
const START_CONFIRM = {
  title: "Event starten",
  message:
    "Möchtest du diese Veranstaltung jetzt starten? Der Einlass kann sie danach sofort öffnen.",
  confirmLabel: "Jetzt starten",
  danger: false,
};
const DELETE_CONFIRM = {
  title: "Event löschen",
  message:
    "Möchtest du dieses geplante Event wirklich löschen? Diese Aktion kann nicht rückgängig gemacht werden.",
  confirmLabel: "Löschen",
};

function Code({ value, shown }: { value: string; shown: boolean }) {
  return <span className="code">{shown ? value : "•".repeat(value.length === 4 ? 4 : 6)}</span>;
}

export function EventDetailDialog({
  event,
  fields,
  setField,
  setFields,
  onClose,
  onChanged,
  confirm,
}: EventDetailDialogProps) {
  const client = useBackend();
  const titleId = useId();
  const dialog = useDialogFocus<HTMLDivElement>(onClose);
  const [state, dispatch] = useReducer(eventDialogReducer, event, initialEventDialogState);
  const { editing, showCodes, presence, runningName, runningCount, busy, error } = state;
  const setRunningCount = (value: string) => dispatch({ type: "runningCountTyped", value });
  const endEditing = () => dispatch({ type: "editEnded" });

  const ev = state.event;
  const running = ev.status === "running";
  useEffect(() => {
    let current = true;
    const load = () =>
      void loadPresence(client, event.id).then((answer) => {
        if (current && answer.ok) dispatch({ type: "presenceRead", presence: answer.data });
      });
    load();
    const timer = running ? window.setInterval(load, PRESENCE_REFRESH_MS) : undefined;
    return () => {
      current = false;
      window.clearInterval(timer);
    };
  }, [client, event.id, running]);

  const figures = quorumFigures(ev, presence);
  const runningEdit = running && editing;
  const editingPlanned = ev.status === "planned" && editing;
  const registerCount = useVotingMemberCount(
    client,
    ev.organization_id,
    runningEdit || editingPlanned,
  );

  /** Shows what the backend holds now, after a change found the event changed meanwhile. */
  async function showCurrent(message: string) {
    dispatch({ type: "changedMeanwhile", message });
    const current = await loadEvent(client, ev.id);
    if (!current.ok) return;
    if (current.data === null) return onClose();
    dispatch({ type: "eventRead", event: current.data });
    const now = await loadPresence(client, ev.id);
    if (now.ok) dispatch({ type: "presenceRead", presence: now.data });
  }

  // Every change carries the status the dialog shows as its condition. A failed change
  // keeps the dialog open with the backend's message instead of closing as if it had
  // worked; the list is loaded again either way.
  async function act(request: Promise<ApiResult<boolean>>, onSuccess: () => void) {
    dispatch({ type: "requestStarted" });
    const answer = await request;
    dispatch({ type: "requestEnded" });
    onChanged();
    if (!answer.ok) dispatch({ type: "failed", message: `Fehler: ${answer.message}` });
    else if (!answer.data) await showCurrent(CHANGED_MEANWHILE);
    else onSuccess();
  }

  async function startNow() {
    dispatch({ type: "requestStarted" });
    const answer = await startEventNow(client, ev.id);
    dispatch({ type: "requestEnded" });
    onChanged();
    if (!answer.ok) return dispatch({ type: "failed", message: `Fehler: ${answer.message}` });
    const started = answer.data;
    if ("status" in started) {
      endEditing();
      const current = await loadEvent(client, ev.id);
      if (current.ok && current.data) dispatch({ type: "eventRead", event: current.data });
      return;
    }
    if (started.error === "other_running")
      return dispatch({ type: "failed", message: otherRunningMessage(started.running_name) });
    await showCurrent(CHANGED_MEANWHILE);
  }

  function startEditing() {
    setFields(editorFromEvent(ev));
    dispatch({ type: "editStarted" });
  }

  function saveRunning() {
    const problem =
      runningName.trim() === "" ? "Bitte gib einen Namen ein." : memberCountProblem(runningCount);
    if (problem) return dispatch({ type: "failed", message: problem });
    const memberCount = numberOf(runningCount);
    void act(saveRunningEventIf(client, ev.id, runningName, memberCount), () =>
      dispatch({ type: "runningSaved", name: runningName, memberCount }),
    );
  }

  function savePlanned(e: FormEvent) {
    e.preventDefault();
    const problem = editorProblem(fields);
    if (problem) return dispatch({ type: "failed", message: problem });
    // The dialog stays open and shows what was saved.
    void act(savePlannedEventIf(client, ev.id, valuesFromEditor(fields)), () => {
      endEditing();
      void loadEvent(client, ev.id).then((current) => {
        if (current.ok && current.data) dispatch({ type: "eventRead", event: current.data });
      });
    });
  }

  const finish = () =>
    confirm({
      ...FINISH_CONFIRM,
      onConfirm: () => void act(finishEventIf(client, ev.id, new Date()), onClose),
    });
  const remove = () =>
    confirm({
      ...DELETE_CONFIRM,
      onConfirm: () => void act(deleteEventIf(client, ev.id, "planned"), onClose),
    });
  const start = () => confirm({ ...START_CONFIRM, onConfirm: () => void startNow() });
  const scheduleDeletion = () =>
    void act(setDeletionIf(client, ev.id, deletionMoment(new Date())), onClose);
  const cancelDeletion = () =>
    void act(setDeletionIf(client, ev.id, null), () => dispatch({ type: "deletionCancelled" }));

  const badge = BADGES[ev.status];
  return (
    <div
      className="backdrop event-dialog__backdrop"
      data-testid="event-dialog-backdrop"
      onClick={onClose}
    >
      <div
        className="dialog event-dialog"
        ref={dialog}
        tabIndex={-1}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onClick={(e) => e.stopPropagation()}
      >
        <div className="event-dialog__head">
          {runningEdit ? (
            <input
              id={titleId}
              className="input event-dialog__name-input"
              aria-label="Name"
              value={runningName}
              onChange={(e) => dispatch({ type: "runningNameTyped", value: e.target.value })}
            />
          ) : (
            <h2 id={titleId} className="event-dialog__title">
              {ev.name}
            </h2>
          )}
          <span className={badge.className}>{badge.text}</span>
          <button
            type="button"
            className="dialog__close"
            aria-label="Schließen"
            data-close
            onClick={onClose}
          >
            ✕
          </button>
        </div>
        <LastChanged row={ev} />

        <dl className="event-dialog__facts">
          <div>
            <dt>Datum</dt>
            <dd>{formatMeetingDate(ev.event_date)}</dd>
          </div>
          {ev.location && (
            <div>
              <dt>Ort</dt>
              <dd>{ev.location}</dd>
            </div>
          )}
          <div>
            <dt>Stimmberechtigte</dt>
            <dd>
              {runningEdit ? (
                <>
                  <input
                    className="input event-dialog__count-input"
                    type="number"
                    min={0}
                    step={1}
                    aria-label="Stimmberechtigte"
                    value={runningCount}
                    onChange={(e) => setRunningCount(e.target.value)}
                  />
                  <RegisterCountHint
                    count={registerCount}
                    value={runningCount}
                    onTake={setRunningCount}
                  />
                </>
              ) : (
                ev.member_count
              )}
            </dd>
          </div>
          <div>
            <dt>Quorum</dt>
            <dd>
              {ev.quorum_percentage}%{ev.quorum_plus_one ? " +1" : ""}
            </dd>
          </div>
          <div>
            <dt>Benötigt</dt>
            <dd className="event-dialog__required">{figures.required}</dd>
          </div>
        </dl>

        {ev.status === "running" && (
          <section className="event-dialog__progress" aria-label="Quorum-Fortschritt">
            <div className="event-dialog__progress-head">
              <span>Quorum-Fortschritt</span>
              <span data-testid="quorum-count">
                {presence.voting} / {figures.required} anwesend
                {presence.present !== presence.voting &&
                  ` (stimmberechtigt; insgesamt ${presence.present})`}
              </span>
            </div>
            <div className="progress-track">
              <div
                className="progress-fill"
                data-testid="quorum-bar"
                style={{
                  width: `${figures.progress}%`,
                  background: figures.progress === 100 ? "#16A34A" : "#2563EB",
                }}
              />
            </div>
            {figures.memberCountMissing ? (
              <p className="event-dialog__quorum event-dialog__quorum--missing" role="status">
                ⚠️ {MEMBER_COUNT_MISSING}
              </p>
            ) : figures.reached ? (
              <p className="event-dialog__quorum event-dialog__quorum--reached">
                ✅ Quorum erreicht!
              </p>
            ) : (
              <p className="event-dialog__quorum">
                {stillMissingText(figures.required - presence.voting)}
              </p>
            )}
          </section>
        )}

        <section className="codes" aria-label="Zugangscodes">
          <div className="codes__head">
            <h3>Zugangscodes</h3>
            <button
              type="button"
              className="codes__toggle"
              onClick={() => dispatch({ type: "codesToggled" })}
            >
              {showCodes ? "🙈 Ausblenden" : "👁 Einblenden"}
            </button>
          </div>
          <div className="codes__row">
            <span className="codes__label">Event-ID</span>
            <Code value={ev.event_code} shown={showCodes} />
          </div>
          <div className="codes__block codes__block--board">
            <span className="codes__block-label">SAALANZEIGE</span>
            <div className="codes__pair">
              <span>Anzeige-ID</span> <Code value={ev.board_id} shown={showCodes} />
              <span>Anzeige-PIN</span> <Code value={ev.board_pin} shown={showCodes} />
            </div>
          </div>
          <div className="codes__block codes__block--door">
            <span className="codes__block-label">EINLASS</span>
            <div className="codes__pair">
              <span>Einlass-ID</span> <Code value={ev.checkin_id} shown={showCodes} />
              <span>Einlass-PIN</span> <Code value={ev.checkin_pin} shown={showCodes} />
            </div>
          </div>
        </section>

        {ev.status !== "planned" && <MeetingPresenceSection event={ev} />}
        {ev.status !== "planned" && <LateMovementsNote eventId={ev.id} />}

        {ev.status === "finished" && ev.delete_at && (
          <div className="deletion-box">
            <span>{deletionLine(ev.delete_at, new Date())}</span>
            <button
              type="button"
              className="deletion-box__cancel"
              disabled={busy}
              onClick={cancelDeletion}
            >
              Löschen abbrechen
            </button>
          </div>
        )}

        <ErrorMessage text={error} />

        {ev.status === "planned" && editing ? (
          <PlannedEditForm
            fields={fields}
            setField={setField}
            registerCount={registerCount}
            busy={busy}
            onSubmit={savePlanned}
            onCancel={endEditing}
          />
        ) : (
          <div className="event-dialog__actions">
            {ev.status === "running" && !editing && (
              <>
                <button type="button" className="button button--secondary" onClick={startEditing}>
                  ✏️ Bearbeiten
                </button>
                <button
                  type="button"
                  className="button button--danger"
                  disabled={busy}
                  onClick={finish}
                >
                  ⏹ Event beenden
                </button>
              </>
            )}
            {runningEdit && (
              <>
                <SaveCancelButtons
                  saving={busy}
                  label="💾 Speichern"
                  onSave={saveRunning}
                  onCancel={endEditing}
                />
              </>
            )}
            {ev.status === "planned" && (
              <>
                <button type="button" className="button button--secondary" onClick={startEditing}>
                  ✏️ Bearbeiten
                </button>
                <button
                  type="button"
                  className="button button--primary"
                  disabled={busy}
                  onClick={start}
                >
                  ▶ Jetzt starten
                </button>
                <button
                  type="button"
                  className="button button--danger"
                  disabled={busy}
                  onClick={remove}
                >
                  🗑 Löschen
                </button>
              </>
            )}
            {ev.status === "finished" && !ev.delete_at && (
              <button
                type="button"
                className="button button--danger-soft"
                disabled={busy}
                onClick={scheduleDeletion}
              >
                🗑 Löschen (90 Tage Countdown)
              </button>
            )}
          </div>
        )}
      </div>
    </div>
  );
}

interface PlannedEditFormProps {
  fields: EditorFields;
  setField: SetField;
  registerCount: number | null;
  busy: boolean;
  onSubmit: (e: FormEvent) => void;
  onCancel: () => void;
}

function PlannedEditForm({
  fields,
  setField,
  registerCount,
  busy,
  onSubmit,
  onCancel,
}: PlannedEditFormProps) {
  const input = { fields, setField };
  return (
    <form
      className="form-stack event-dialog__form"
      onSubmit={onSubmit}
      noValidate
      aria-label="Event bearbeiten"
    >
      <div className="form-grid">
        <EditorInput {...input} field="name" label="Name" required className="event-form__wide" />
        <EditorInput {...input} field="location" label="Ort" className="event-form__wide" />
        <EditorInput {...input} field="date" label="Datum" type="date" required />
        <EditorInput {...input} field="time" label="Uhrzeit" type="time" />
        <EditorInput
          {...input}
          field="quorumPercentage"
          label="Quorum (%)"
          type="number"
          min={1}
          max={100}
        />
        <EditorInput
          {...input}
          field="memberCount"
          label="Stimmberechtigte"
          type="number"
          min={0}
        />
      </div>
      <RegisterCountHint
        count={registerCount}
        value={fields.memberCount}
        onTake={(value) => setField("memberCount", value)}
      />
      <PlusOneCheckbox {...input} />
      <EditorInput {...input} field="description" label="Beschreibung" lines={2} />
      <div className="event-form__actions">
        <SaveCancelButtons saving={busy} label="💾 Speichern" onCancel={onCancel} />
      </div>
    </form>
  );
}
