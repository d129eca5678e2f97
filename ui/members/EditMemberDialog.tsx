import { useState } from "react";
import type { Failure } from "../backend/result";
import { ErrorMessage } from "../kit/FormMessages";
import { LastChanged } from "../backend/organization-changes-line";
import { SaveCancelButtons } from "../kit/SaveCancelButtons";
import { canSaveEditedMember } from "./member-form-rules";
import type { CategoryChoice, MemberFields, MemberRow } from "./member-types";
import { isMemberField, MemberFieldsEditor, type MemberField } from "./MemberFieldsEditor";
import { Modal } from "../kit/Modal";

interface Props {
  member: MemberRow;
  categories: readonly CategoryChoice[];
  /** Resolves null when saved (the caller then closes the dialog), else with the refusal. */
  onSave: (fields: MemberFields) => Promise<Failure | null>;
  onClose: () => void;
}

export function EditMemberDialog({ member, categories, onSave, onClose }: Props) {
  const [fields, setFields] = useState<MemberFields>({
    first_name: member.first_name,
    last_name: member.last_name,
    email: member.email ?? "",
    category_id: member.category_id ?? "",
  });
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [invalid, setInvalid] = useState<ReadonlySet<MemberField>>(new Set());

  const save = async () => {
    setSaving(true);
    setError(null);
    const refused = await onSave(fields);
    if (!refused) return;
    // The dialog stays with what was typed, so nothing is lost.
    setError(`Fehler: ${refused.message}`);
    setInvalid(new Set(isMemberField(refused.field) ? [refused.field] : []));
    setSaving(false);
  };

  return (
    <Modal title="Mitglied bearbeiten" onClose={onClose}>
      <div className="member-number">
        <div className="member-number__caption">Mitgliedsnummer</div>
        <div className="member-number__value mono">#{member.member_number || "—"}</div>
      </div>
      <LastChanged row={member} />
      <ErrorMessage text={error} />
      <MemberFieldsEditor
        idPrefix="edit-member"
        fields={fields}
        categories={categories}
        invalid={invalid}
        onChange={(next) => {
          setInvalid(
            (marked) => new Set([...marked].filter((field) => next[field] === fields[field])),
          );
          setFields(next);
        }}
      />
      <div className="form-actions">
        <SaveCancelButtons
          saving={saving}
          label="💾 Speichern"
          disabled={!canSaveEditedMember(fields)}
          onSave={() => void save()}
          onCancel={onClose}
        />
      </div>
    </Modal>
  );
}
