import { useState, type FormEvent } from "react";
import { useBackend } from "../../backend/backend-context";
import { ErrorMessage, SuccessMessage } from "../../kit/FormMessages";
import { PasswordField } from "../../kit/TextField";
import { changePassword } from "./settings-api";
import { passwordProblem } from "./settings-rules";
import { useSettingsSave } from "./useSettingsSave";
import { SettingsPanel, SettingsPanelButton } from "./SettingsPanel";

export function PasswordSection() {
  const client = useBackend();
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const { busy: saving, success, error, save: run } = useSettingsSave();

  const save = (event: FormEvent) => {
    event.preventDefault();
    return run({
      problem: passwordProblem(password, confirmation),
      send: () => changePassword(client, password),
      success: "Passwort erfolgreich geändert!",
      then: () => {
        setPassword("");
        setConfirmation("");
      },
    });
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
