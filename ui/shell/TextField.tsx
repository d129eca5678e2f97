import type { InputHTMLAttributes, ReactNode } from "react";

type InputProps = Omit<InputHTMLAttributes<HTMLInputElement>, "id" | "value" | "onChange">;

interface Props extends InputProps {
  id: string;
  label: string;
  value: string;
  onChange?(value: string): void;
  /** Shown below the input, e.g. a hint or a lookup result. */
  children?: ReactNode;
}

/** A labelled input of a form; `className` replaces the plain "input" look. */
export function TextField({ id, label, value, onChange, children, className = "input", ...input }: Props) {
  return (
    <div className="field">
      <label htmlFor={id}>{label}</label>
      <input id={id} className={className} {...input} value={value} onChange={onChange && ((e) => onChange(e.target.value))} />
      {children}
    </div>
  );
}

/** A password input of a form, its characters hidden behind dots also in the placeholder. */
export function PasswordField(props: Omit<Props, "type" | "placeholder" | "children">) {
  return <TextField {...props} type="password" placeholder="••••••••" />;
}
