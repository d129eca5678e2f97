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
  onChange(fields: MemberFields): void;
}

/** Name, e-mail and category fields, shared by the new-member form and the edit dialog. */
export function MemberFieldsEditor({ idPrefix, fields, categories, invalid, namePlaceholders = false, onChange }: Props) {
  const set = (field: MemberField) => (event: { target: { value: string } }) => onChange({ ...fields, [field]: event.target.value });
  const id = (field: string) => `${idPrefix}-${field}`;
  const invalidMark = (field: MemberField) => (invalid?.has(field) ? true : undefined);
  return (
    <div className="form-grid">
      <div className="field">
        <label htmlFor={id("first")}>Vorname *</label>
        <input
          id={id("first")}
          className="input"
          value={fields.first_name}
          placeholder={namePlaceholders ? "Max" : undefined}
          aria-invalid={invalidMark("first_name")}
          onChange={set("first_name")}
        />
      </div>
      <div className="field">
        <label htmlFor={id("last")}>Nachname *</label>
        <input
          id={id("last")}
          className="input"
          value={fields.last_name}
          placeholder={namePlaceholders ? "Mustermann" : undefined}
          aria-invalid={invalidMark("last_name")}
          onChange={set("last_name")}
        />
      </div>
      <div className="field">
        <label htmlFor={id("email")}>E-Mail</label>
        <input
          id={id("email")}
          className="input"
          type="email"
          value={fields.email}
          placeholder={EMAIL_PLACEHOLDER}
          aria-invalid={invalidMark("email")}
          onChange={set("email")}
        />
      </div>
      <div className="field">
        <label htmlFor={id("category")}>Kategorie</label>
        <select id={id("category")} className="input" value={fields.category_id} onChange={set("category_id")}>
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

export const EMPTY_MEMBER_FIELDS: MemberFields = { first_name: "", last_name: "", email: "", category_id: "" };
