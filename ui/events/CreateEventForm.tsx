import type { FormEvent } from "react";
import { ErrorMessage } from "../kit/FormMessages";
import { SaveCancelButtons } from "../kit/SaveCancelButtons";
import { EditorInput, PlusOneCheckbox, type SetField } from "./EditorInputs";
import { plusOneHint, type EditorFields } from "./event-editor";
import { RegisterCountHint } from "./RegisterCountHint";

export interface CreateEventFormProps {
  fields: EditorFields;
  setField: SetField;
  error: string | null;
  busy: boolean;
  /** The register's number of entitled members, once read. */
  registerCount: number | null;
  onSave: () => void;
  onCancel: () => void;
}

export function CreateEventForm({
  fields,
  setField,
  error,
  busy,
  registerCount,
  onSave,
  onCancel,
}: CreateEventFormProps) {
  const hint = plusOneHint(fields);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSave();
  };
  const input = { fields, setField };
  return (
    <form
      className="card panel form-stack"
      onSubmit={submit}
      noValidate
      aria-label="Neue Veranstaltung"
    >
      <h2 className="card__title">Neue Veranstaltung</h2>
      <ErrorMessage text={error} />
      <div className="form-grid">
        <EditorInput
          {...input}
          field="name"
          label="Name *"
          placeholder="z.B. Jahreshauptversammlung 2025"
          required
          className="event-form__wide"
        />
        <EditorInput {...input} field="date" label="Datum *" type="date" required />
        <EditorInput {...input} field="time" label="Uhrzeit" type="time" />
        <EditorInput
          {...input}
          field="location"
          label="Ort"
          placeholder="z.B. Vereinsheim"
          className="event-form__wide"
        />
        <EditorInput
          {...input}
          field="quorumPercentage"
          label="Quorum (%)"
          type="number"
          min={1}
          max={100}
          required
        />
        <EditorInput
          {...input}
          field="memberCount"
          label="Stimmberechtigte Mitglieder"
          type="number"
          min={0}
          required
        />
      </div>
      <RegisterCountHint
        count={registerCount}
        value={fields.memberCount}
        onTake={(value) => setField("memberCount", value)}
      />
      <PlusOneCheckbox {...input}>
        <p className="event-form__explanation">
          Quorum ist erst erreicht wenn berechnete Anzahl + 1 anwesend ist.
          {hint && <span className="event-form__hint">{hint}</span>}
        </p>
      </PlusOneCheckbox>
      <EditorInput
        {...input}
        field="description"
        label="Beschreibung"
        placeholder="Optionale Beschreibung..."
        lines={3}
      />
      <div className="event-form__actions">
        <SaveCancelButtons saving={busy} onCancel={onCancel} />
      </div>
    </form>
  );
}
