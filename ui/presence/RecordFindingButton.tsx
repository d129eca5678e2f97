import { useId, useState, type FormEvent } from "react";
import type { Result } from "../backend/result";
import { LOOKS, type Look } from "./look";
import type { Finding } from "./presence-api";

export const RECORD_LABEL = "⚖️ Beschlussfähigkeit feststellen";
export const LABEL_MAX = 200;
export const LABEL_TOO_LONG = `Der Anlass darf höchstens ${LABEL_MAX} Zeichen lang sein.`;

interface Props {
  look: Look;
  /** Records a finding with this label (empty: none); the server takes the figures. */
  record: (label: string) => Promise<Result<Finding>>;
  onRecorded: (finding: Finding) => void;
}

/**
 * The chair's "establish the quorum now": asks for an optional label, then lets the server
 * record the figures of this instant. A refusal keeps the form and the label open.
 */
export function RecordFindingButton({ look, record, onRecorded }: Props) {
  const classes = LOOKS[look];
  const labelId = useId();
  const [open, setOpen] = useState(false);
  const [label, setLabel] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  function close() {
    setOpen(false);
    setLabel("");
    setError(null);
  }

  async function submit(e: FormEvent) {
    e.preventDefault();
    if (busy) return;
    if (label.trim().length > LABEL_MAX) return setError(LABEL_TOO_LONG);
    setBusy(true);
    setError(null);
    const answer = await record(label);
    setBusy(false);
    if (!answer.ok) return setError(answer.message);
    close();
    onRecorded(answer.data);
  }

  if (!open) {
    return (
      <button type="button" className={classes.primary} onClick={() => setOpen(true)}>
        {RECORD_LABEL}
      </button>
    );
  }
  return (
    <form
      className="presence-record"
      aria-label="Beschlussfähigkeit feststellen"
      onSubmit={(e) => void submit(e)}
      noValidate
    >
      <label htmlFor={labelId} className="presence-record__label">
        Anlass (optional)
      </label>
      <input
        id={labelId}
        className={classes.input}
        value={label}
        maxLength={LABEL_MAX}
        placeholder="z. B. TOP 5 Satzungsänderung"
        autoFocus
        onChange={(e) => setLabel(e.target.value)}
      />
      {error && (
        <p className={`presence-alert ${classes.alert}`} role="alert">
          ⚠️ {error}
        </p>
      )}
      <div className="presence-record__actions">
        <button type="submit" className={classes.primary} disabled={busy}>
          {busy ? "Wird festgestellt…" : "Jetzt feststellen"}
        </button>
        <button type="button" className={classes.secondary} disabled={busy} onClick={close}>
          Abbrechen
        </button>
      </div>
    </form>
  );
}
