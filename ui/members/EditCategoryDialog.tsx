import { useState } from "react";
import { SaveCancelButtons } from "../shell/SaveCancelButtons";
import { formatWeight } from "./category-rules";
import { CategoryFieldsEditor, type CategoryDraft } from "./CategoryFieldsEditor";
import type { CategoryRow } from "./member-types";
import { Modal } from "./Modal";

interface Props {
  category: CategoryRow;
  weightingOn: boolean;
  /** Resolves true when saved; the dialog then goes away. */
  onSave: (draft: CategoryDraft) => Promise<boolean>;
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

  const save = async () => {
    setSaving(true);
    const saved = await onSave(draft);
    if (!saved) setSaving(false);
  };

  return (
    <Modal title="Kategorie bearbeiten" onClose={onClose}>
      <CategoryFieldsEditor
        idPrefix="edit-category"
        draft={draft}
        weightingOn={weightingOn}
        onChange={setDraft}
      />
      <div className="form-actions">
        <SaveCancelButtons
          saving={saving}
          label="💾 Speichern"
          disabled={draft.name === ""}
          onSave={() => void save()}
          onCancel={onClose}
        />
      </div>
    </Modal>
  );
}
