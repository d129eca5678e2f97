import { useState } from "react";
import type { Failure } from "../backend/result";
import { ErrorMessage } from "../kit/FormMessages";
import { SaveCancelButtons } from "../kit/SaveCancelButtons";
import { formatWeight } from "./category-rules";
import {
  categoryFieldOf,
  CategoryFieldsEditor,
  type CategoryDraft,
  type CategoryField,
} from "./CategoryFieldsEditor";
import type { CategoryRow } from "./member-types";
import { Modal } from "../kit/Modal";

interface Props {
  category: CategoryRow;
  weightingOn: boolean;
  /** Resolves null when saved (the caller then closes the dialog), else with the refusal. */
  onSave: (draft: CategoryDraft) => Promise<Failure | null>;
  onClose: () => void;
}

export function EditCategoryDialog({ category, weightingOn, onSave, onClose }: Props) {
  const [draft, setDraft] = useState<CategoryDraft>({
    name: category.name,
    voting_right_type: category.voting_right_type,
    weight: formatWeight(category.voting_weight),
    color: category.color,
  });
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [invalid, setInvalid] = useState<ReadonlySet<CategoryField>>(new Set());

  const save = async () => {
    setSaving(true);
    setError(null);
    const refused = await onSave(draft);
    if (!refused) return;
    setError(`Fehler beim Speichern: ${refused.message}`);
    const field = categoryFieldOf(refused.field);
    setInvalid(new Set(field ? [field] : []));
    setSaving(false);
  };

  return (
    <Modal title="Kategorie bearbeiten" onClose={onClose}>
      <ErrorMessage text={error} />
      <CategoryFieldsEditor
        idPrefix="edit-category"
        draft={draft}
        weightingOn={weightingOn}
        invalid={invalid}
        onChange={setDraft}
      />
      <div className="form-actions">
        <SaveCancelButtons
          saving={saving}
          label="💾 Speichern"
          disabled={draft.name.trim() === ""}
          onSave={() => void save()}
          onCancel={onClose}
        />
      </div>
    </Modal>
  );
}
