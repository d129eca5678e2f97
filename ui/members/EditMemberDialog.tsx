import { useState } from "react";
import { SaveCancelButtons } from "../shell/SaveCancelButtons";
import { canSaveEditedMember } from "./member-form-rules";
import type { CategoryChoice, MemberFields, MemberRow } from "./member-types";
import { MemberFieldsEditor } from "./MemberFieldsEditor";
import { Modal } from "./Modal";

interface Props {
  member: MemberRow;
  categories: readonly CategoryChoice[];
  onSave: (fields: MemberFields) => Promise<void>;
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

  const save = async () => {
    setSaving(true);
    await onSave(fields);
  };

  return (
    <Modal title="Mitglied bearbeiten" onClose={onClose}>
      <div className="member-number">
        <div className="member-number__caption">Mitgliedsnummer</div>
        <div className="member-number__value mono">#{member.member_number || "—"}</div>
      </div>
      <MemberFieldsEditor
        idPrefix="edit-member"
        fields={fields}
        categories={categories}
        onChange={setFields}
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
