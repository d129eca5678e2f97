// Inputs of the event editor, shared by the create form and the edit form of a planned event.
import { useId, type ReactNode } from "react";
import { TextField } from "../kit/TextField";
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

export function EditorInput({
  label,
  fields,
  setField,
  field,
  type = "text",
  placeholder,
  required,
  min,
  max,
  lines,
  className,
}: InputProps) {
  const id = useId();
  const value = fields[field];
  const change = (next: string) => setField(field, next);
  if (!lines) {
    return (
      <TextField
        id={id}
        label={label}
        className={className}
        type={type}
        min={min}
        max={max}
        step={type === "number" ? 1 : undefined}
        placeholder={placeholder}
        required={required}
        value={value}
        onChange={change}
      />
    );
  }
  return (
    <div className={className ? `field ${className}` : "field"}>
      <label htmlFor={id}>{label}</label>
      <textarea
        id={id}
        className="input"
        rows={lines}
        value={value}
        placeholder={placeholder}
        required={required}
        onChange={(e) => change(e.target.value)}
      />
    </div>
  );
}

export function PlusOneCheckbox({
  fields,
  setField,
  children,
}: {
  fields: EditorFields;
  setField: SetField;
  children?: ReactNode;
}) {
  return (
    <div className="event-form__plus-one">
      <label className="checkbox">
        <input
          type="checkbox"
          checked={fields.plusOne}
          onChange={(e) => setField("plusOne", e.target.checked)}
        />
        <span>+1 Regel aktivieren</span>
      </label>
      {children}
    </div>
  );
}
