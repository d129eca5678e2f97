/** A labelled list to pick one entry from, starting empty with "Bitte wählen...". */
interface Props {
  id: string;
  label: string;
  options: readonly string[];
  value: string;
  required?: boolean;
  onChange: (value: string) => void;
}

export function ChoiceField({ id, label, options, value, required, onChange }: Props) {
  return (
    <div className="field">
      <label htmlFor={id}>{label}</label>
      <select
        id={id}
        className="input"
        required={required}
        value={value}
        onChange={(e) => onChange(e.target.value)}
      >
        <option value="">Bitte wählen...</option>
        {options.map((option) => (
          <option key={option} value={option}>
            {option}
          </option>
        ))}
      </select>
    </div>
  );
}
