/** A form's green success box and red error box. */
export function SuccessMessage({ text }: { text: string | null }) {
  return text ? (
    <div className="message message--success" role="status">
      {"✅ "}
      {text}
    </div>
  ) : null;
}

export function ErrorMessage({ text }: { text: string | null }) {
  return text ? (
    <div className="message message--error" role="alert">
      {"⚠️ "}
      {text}
    </div>
  ) : null;
}
