import type { FormEvent } from "react";
import { ErrorMessage } from "../kit/FormMessages";
import { SaveCancelButtons } from "../kit/SaveCancelButtons";
import type { CategoryChoice, MemberFields } from "./member-types";
import { MemberFieldsEditor, type MemberField } from "./MemberFieldsEditor";

interface Props {
  fields: MemberFields;
  categories: readonly CategoryChoice[];
  invalid: ReadonlySet<MemberField>;
  saving: boolean;
  error: string | null;
  onChange: (fields: MemberFields) => void;
  onSave: () => void;
  onCancel: () => void;
}

export function NewMemberForm({
  fields,
  categories,
  invalid,
  saving,
  error,
  onChange,
  onSave,
  onCancel,
}: Props) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSave();
  };
  return (
    <form className="card panel" noValidate onSubmit={submit} aria-label="Neues Mitglied">
      <h2 className="card__title">Neues Mitglied</h2>
      <ErrorMessage text={error} />
      <MemberFieldsEditor
        idPrefix="new-member"
        fields={fields}
        categories={categories}
        invalid={invalid}
        namePlaceholders
        onChange={onChange}
      />
      <div className="form-actions">
        <SaveCancelButtons saving={saving} onCancel={onCancel} />
      </div>
    </form>
  );
}
