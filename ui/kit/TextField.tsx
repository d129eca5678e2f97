import type { InputHTMLAttributes, ReactNode } from "react";

type InputProps = Omit<InputHTMLAttributes<HTMLInputElement>, "id" | "value" | "onChange">;

interface Props extends Omit<InputProps, "className"> {
  id: string;
  label: string;
  value: string;
  onChange?: (value: string) => void;
  /** Added to the field around label and input, e.g. to span a grid row. */
  className?: string;
  /** Replaces the plain "input" look of the input itself. */
  inputClassName?: string;
  /** Shown below the input, e.g. a hint or a lookup result. */
  children?: ReactNode;
}

/** A labelled input of a form. */
export function TextField({
  id,
  label,
  value,
  onChange,
  children,
  className,
  inputClassName = "input",
  ...input
}: Props) {
  return (
    <div className={className ? `field ${className}` : "field"}>
      <label htmlFor={id}>{label}</label>
      <input
        id={id}
        className={inputClassName}
        {...input}
        value={value}
        onChange={onChange && ((e) => onChange(e.target.value))}
      />
      {children}
    </div>
  );
}

/** A password input of a form, its characters hidden behind dots also in the placeholder. */
export function PasswordField(props: Omit<Props, "type" | "placeholder" | "children">) {
  return <TextField {...props} type="password" placeholder="••••••••" />;
}
