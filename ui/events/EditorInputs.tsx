// Inputs of the event editor, shared by the create form and the edit form of a planned event.
import { useId, type ReactNode } from "react";
import type { EditorFields } from "./event-editor";

export type SetField = <K extends keyof EditorFields>(key: K, value: EditorFields[K]) => void;

interface InputProps {
  label: string;
  fields: EditorFields;
  setField: SetField;
  field: Exclude<keyof EditorFields, "plusOne">;
  type?: "text" | "date" | "time" | "number";
  placeholder?: string;
  required?: boolean;
  min?: number;
  max?: number;
  lines?: number;
  className?: string;
}

export function EditorInput({ label, fields, setField, field, type = "text", placeholder, required, min, max, lines, className }: InputProps) {
  const id = useId();
  const common = {
    id,
    className: "input",
    value: fields[field],
    placeholder,
    required,
    onChange: (e: { target: { value: string } }) => setField(field, e.target.value),
  };
  return (
    <div className={className ? `field ${className}` : "field"}>
      <label htmlFor={id}>{label}</label>
      {lines ? <textarea rows={lines} {...common} /> : <input type={type} min={min} max={max} step={type === "number" ? 1 : undefined} {...common} />}
    </div>
  );
}

export function PlusOneCheckbox({ fields, setField, children }: { fields: EditorFields; setField: SetField; children?: ReactNode }) {
  return (
    <div className="event-form__plus-one">
      <label className="checkbox">
        <input type="checkbox" checked={fields.plusOne} onChange={(e) => setField("plusOne", e.target.checked)} />
        <span>+1 Regel aktivieren</span>
      </label>
      {children}
    </div>
  );
}
