interface Props {
  saving: boolean;
  /** What the save button says while nothing is being saved. */
  label?: string;
  /** Another reason than a running save to refuse saving. */
  disabled?: boolean;
  /** Without it the save button submits the form it stands in. */
  onSave?: () => void;
  onCancel: () => void;
}

/** The save and cancel buttons that close an editor form or dialog. */
export function SaveCancelButtons({
  saving,
  label = "Speichern",
  disabled = false,
  onSave,
  onCancel,
}: Props) {
  return (
    <>
      <button
        type={onSave ? "button" : "submit"}
        className="button button--primary"
        disabled={saving || disabled}
        onClick={onSave}
      >
        {saving ? "Speichern..." : label}
      </button>
      <button type="button" className="button button--secondary" onClick={onCancel}>
        Abbrechen
      </button>
    </>
  );
}
