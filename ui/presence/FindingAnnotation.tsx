import { useId, useState, type FormEvent } from "react";
import type { Result } from "../backend/result";
import { LOOKS, type Look } from "./look";
import type { Finding } from "./presence-api";

export const ANNOTATION_MAX = 1000;

interface Props {
  finding: Finding;
  look: Look;
  annotate: (finding: Finding, text: string) => Promise<Result<Finding>>;
  onAnnotated: (finding: Finding) => void;
}

/** A finding's remark: the one part of a finding the office may write, and change later. */
export function FindingAnnotation({ finding, look, annotate, onAnnotated }: Props) {
  const classes = LOOKS[look];
  const fieldId = useId();
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  function edit() {
    setText(finding.annotation ?? "");
    setError(null);
    setEditing(true);
  }

  async function save(e: FormEvent) {
    e.preventDefault();
    if (busy) return;
    setBusy(true);
    setError(null);
    const answer = await annotate(finding, text);
    setBusy(false);
    if (!answer.ok) return setError(answer.message);
    setEditing(false);
    onAnnotated(answer.data);
  }

  if (!editing) {
    return (
      <div className="presence-annotation">
        {finding.annotation && (
          <p className="presence-annotation__text" data-testid="finding-annotation">
            Anmerkung: {finding.annotation}
          </p>
        )}
        <button type="button" className={`presence-link ${classes.secondary}`} onClick={edit}>
          {finding.annotation ? "✏️ Anmerkung ändern" : "📝 Anmerkung hinzufügen"}
        </button>
      </div>
    );
  }
  return (
    <form className="presence-annotation" onSubmit={(e) => void save(e)} noValidate>
      <label htmlFor={fieldId} className="presence-record__label">
        Anmerkung
      </label>
      <textarea
        id={fieldId}
        className={classes.input}
        rows={2}
        maxLength={ANNOTATION_MAX}
        value={text}
        onChange={(e) => setText(e.target.value)}
      />
      {error && (
        <p className={`presence-alert ${classes.alert}`} role="alert">
          ⚠️ {error}
        </p>
      )}
      <div className="presence-record__actions">
        <button type="submit" className={classes.primary} disabled={busy}>
          {busy ? "Speichern…" : "Anmerkung speichern"}
        </button>
        <button
          type="button"
          className={classes.secondary}
          disabled={busy}
          onClick={() => setEditing(false)}
        >
          Abbrechen
        </button>
      </div>
    </form>
  );
}
