import { TextField } from "../kit/TextField";
import type { CategoryChoice, MemberFields } from "./member-types";

export const NO_CATEGORY_LABEL = "– Keine Kategorie –";
export const EMAIL_PLACEHOLDER = "max.mustermann@beispiel.de";

export type MemberField = keyof MemberFields;

interface Props {
  idPrefix: string;
  fields: MemberFields;
  categories: readonly CategoryChoice[];
  invalid?: ReadonlySet<MemberField>;
  namePlaceholders?: boolean;
  onChange: (fields: MemberFields) => void;
}

/** Name, e-mail and category fields, shared by the new-member form and the edit dialog. */
export function MemberFieldsEditor({
  idPrefix,
  fields,
  categories,
  invalid,
  namePlaceholders = false,
  onChange,
}: Props) {
  const set = (field: MemberField) => (value: string) => onChange({ ...fields, [field]: value });
  const id = (field: string) => `${idPrefix}-${field}`;
  const invalidMark = (field: MemberField) => (invalid?.has(field) ? true : undefined);
  return (
    <div className="form-grid">
      <TextField
        id={id("first")}
        label="Vorname *"
        value={fields.first_name}
        placeholder={namePlaceholders ? "Max" : undefined}
        aria-invalid={invalidMark("first_name")}
        onChange={set("first_name")}
      />
      <TextField
        id={id("last")}
        label="Nachname *"
        value={fields.last_name}
        placeholder={namePlaceholders ? "Mustermann" : undefined}
        aria-invalid={invalidMark("last_name")}
        onChange={set("last_name")}
      />
      <TextField
        id={id("email")}
        label="E-Mail"
        type="email"
        value={fields.email}
        placeholder={EMAIL_PLACEHOLDER}
        aria-invalid={invalidMark("email")}
        onChange={set("email")}
      />
      <div className="field">
        <label htmlFor={id("category")}>Kategorie</label>
        <select
          id={id("category")}
          className="input"
          value={fields.category_id}
          onChange={(e) => set("category_id")(e.target.value)}
        >
          <option value="">{NO_CATEGORY_LABEL}</option>
          {categories.map((category) => (
            <option key={category.id} value={category.id}>
              {category.name}
            </option>
          ))}
        </select>
      </div>
    </div>
  );
}

export const EMPTY_MEMBER_FIELDS: MemberFields = {
  first_name: "",
  last_name: "",
  email: "",
  category_id: "",
};

const MEMBER_FIELDS: readonly string[] = ["first_name", "last_name", "email", "category_id"];

/** True for a column the member fields show, e.g. the one a refusal names. */
export function isMemberField(column: string | null): column is MemberField {
  return column !== null && MEMBER_FIELDS.includes(column);
}
