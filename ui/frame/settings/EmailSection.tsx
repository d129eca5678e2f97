import { useState, type FormEvent } from "react";
import { useBackend } from "../../backend/backend-context";
import { ErrorMessage, SuccessMessage } from "../../kit/FormMessages";
import { TextField } from "../../kit/TextField";
import { changeEmail } from "./settings-api";
import { SettingsPanel, SettingsPanelButton } from "./SettingsPanel";

export function EmailSection({ currentEmail }: { currentEmail: string }) {
  const client = useBackend();
  const [email, setEmail] = useState("");
  const [sending, setSending] = useState(false);
  const [success, setSuccess] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  const send = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    setSuccess(null);
    if (email.trim() === "") {
      setError("Bitte gib eine E-Mail-Adresse ein.");
      return;
    }
    setSending(true);
    const sent = await changeEmail(client, email);
    if (sent.ok) setSuccess("Bestätigungs-E-Mail wurde gesendet. Bitte prüfe dein Postfach.");
    else setError(`Fehler: ${sent.message}`);
    setSending(false);
  };

  return (
    <SettingsPanel name="email" title="E-Mail ändern">
      <p className="settings-text">
        Aktuelle E-Mail: <strong>{currentEmail}</strong>
      </p>
      <SuccessMessage text={success} />
      <ErrorMessage text={error} />
      <form className="form-stack" onSubmit={(event) => void send(event)}>
        <TextField
          id="settings-new-email"
          label="Neue E-Mail-Adresse"
          type="email"
          autoComplete="email"
          placeholder="neue.adresse@verein.de"
          value={email}
          onChange={setEmail}
        />
        <SettingsPanelButton busy={sending} label="E-Mail ändern" busyLabel="Senden..." />
      </form>
    </SettingsPanel>
  );
}
