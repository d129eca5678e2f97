import { useState, type FormEvent } from "react";
import { useBackend } from "../../backend/backend-context";
import { ErrorMessage, SuccessMessage } from "../FormMessages";
import { PasswordField } from "../TextField";
import { changePassword } from "./settings-api";
import { passwordProblem } from "./settings-rules";
import { useTransientText } from "../useTransientText";
import { SettingsPanel, SettingsPanelButton } from "./SettingsPanel";

export function PasswordSection() {
  const client = useBackend();
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [saving, setSaving] = useState(false);
  const [success, showSuccess] = useTransientText();
  const [error, setError] = useState<string | null>(null);

  const save = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    showSuccess(null);
    const problem = passwordProblem(password, confirmation);
    if (problem) {
      setError(problem);
      return;
    }
    setSaving(true);
    const saved = await changePassword(client, password);
    if (saved.ok) {
      showSuccess("Passwort erfolgreich geändert!");
      setPassword("");
      setConfirmation("");
    } else {
      setError(`Fehler: ${saved.message}`);
    }
    setSaving(false);
  };

  return (
    <SettingsPanel name="password" title="Passwort ändern">
      <SuccessMessage text={success} />
      <ErrorMessage text={error} />
      <form className="form-stack" onSubmit={(event) => void save(event)}>
        <div className="settings-grid">
          <PasswordField
            id="settings-new-password"
            label="Neues Passwort"
            autoComplete="new-password"
            value={password}
            onChange={setPassword}
          />
          <PasswordField
            id="settings-password-confirmation"
            label="Passwort bestätigen"
            autoComplete="new-password"
            value={confirmation}
            onChange={setConfirmation}
          />
        </div>
        <SettingsPanelButton busy={saving} label="Passwort ändern" />
      </form>
    </SettingsPanel>
  );
}
