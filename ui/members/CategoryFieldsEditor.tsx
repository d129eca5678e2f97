import { TextField } from "../kit/TextField";
import {
  CATEGORY_PALETTE,
  isPaletteColor,
  showsWeight,
  VOTING_RIGHT_ORDER,
  VOTING_RIGHTS,
  type VotingRight,
} from "./category-rules";

export interface CategoryDraft {
  name: string;
  voting_right_type: VotingRight;
  /** As typed in the number field. */
  weight: string;
  color: string;
}

export type CategoryField = "name" | "weight";

function VotingRightChoice({
  value,
  onChange,
}: {
  value: VotingRight;
  onChange: (value: VotingRight) => void;
}) {
  return (
    <div>
      <div className="voting-choice" role="radiogroup" aria-label="Stimmrecht">
        {VOTING_RIGHT_ORDER.map((right) => {
          const look = VOTING_RIGHTS[right];
          const chosen = right === value;
          return (
            <button
              key={right}
              type="button"
              role="radio"
              aria-checked={chosen}
              className={
                chosen
                  ? "voting-choice__option voting-choice__option--chosen"
                  : "voting-choice__option"
              }
              style={
                chosen
                  ? { borderColor: look.color, color: look.color, background: look.background }
                  : undefined
              }
              onClick={() => onChange(right)}
            >
              {look.label}
            </button>
          );
        })}
      </div>
      <p className="field__hint voting-choice__explanation">{VOTING_RIGHTS[value].explanation}</p>
    </div>
  );
}

function ColorChoice({
  value,
  previewName,
  onChange,
}: {
  value: string;
  previewName: string;
  onChange: (color: string) => void;
}) {
  const custom = !isPaletteColor(value);
  return (
    <div>
      <div className="swatches">
        {CATEGORY_PALETTE.map((color) => (
          <button
            key={color}
            type="button"
            className={color === value ? "swatch swatch--chosen" : "swatch"}
            style={{ background: color }}
            aria-label={`Farbe ${color}`}
            aria-pressed={color === value}
            onClick={() => onChange(color)}
          />
        ))}
        <label
          className={custom ? "swatch swatch--custom swatch--chosen" : "swatch swatch--custom"}
          style={custom ? { background: value } : undefined}
          title="Eigene Farbe"
        >
          {!custom && <span aria-hidden="true">+</span>}
          <input
            type="color"
            className="swatch__picker"
            aria-label="Eigene Farbe"
            value={/^#[0-9a-fA-F]{6}$/.test(value) ? value.toLowerCase() : "#2563eb"}
            onChange={(event) => onChange(event.target.value)}
          />
        </label>
      </div>
      <div className="color-preview">
        <span className="color-dot" style={{ background: value }} />
        <span>Vorschau: {previewName}</span>
      </div>
    </div>
  );
}

interface Props {
  idPrefix: string;
  draft: CategoryDraft;
  weightingOn: boolean;
  invalid?: ReadonlySet<CategoryField>;
  /** The new-category form shows placeholders, the weight hint and a stand-in preview name. */
  creating?: boolean;
  onChange: (draft: CategoryDraft) => void;
}

export function CategoryFieldsEditor({
  idPrefix,
  draft,
  weightingOn,
  invalid,
  creating = false,
  onChange,
}: Props) {
  const id = (field: string) => `${idPrefix}-${field}`;
  const previewName = creating && draft.name === "" ? "Kategoriename" : draft.name;
  return (
    <div className="form-stack">
      <TextField
        id={id("name")}
        label="Name *"
        value={draft.name}
        placeholder={creating ? "z.B. Ordentliches Mitglied" : undefined}
        aria-invalid={invalid?.has("name") ? true : undefined}
        onChange={(name) => onChange({ ...draft, name })}
      />
      <div className="field">
        <span className="field__label">Stimmrecht</span>
        <VotingRightChoice
          value={draft.voting_right_type}
          onChange={(voting_right_type) => onChange({ ...draft, voting_right_type })}
        />
      </div>
      {showsWeight(weightingOn, draft.voting_right_type) && (
        <TextField
          id={id("weight")}
          label="Stimmgewicht"
          inputClassName="input input--narrow"
          type="number"
          min={1}
          step={0.5}
          value={draft.weight}
          aria-invalid={invalid?.has("weight") ? true : undefined}
          onChange={(weight) => onChange({ ...draft, weight })}
        >
          {creating && (
            <span className="field__hint">1 = normale Stimme, 2 = doppeltes Stimmrecht</span>
          )}
        </TextField>
      )}
      <div className="field">
        <span className="field__label">Farbe</span>
        <ColorChoice
          value={draft.color}
          previewName={previewName}
          onChange={(color) => onChange({ ...draft, color })}
        />
      </div>
    </div>
  );
}

/** The field a refusal concerns, from the column the backend named. */
export function categoryFieldOf(column: string | null): CategoryField | null {
  if (column === "name") return "name";
  if (column === "voting_weight") return "weight";
  return null;
}
