import { useCallback, useState, type FormEvent } from "react";
import { useBackend } from "../../backend/backend-context";
import { useLatestRequest } from "../../backend/use-latest-request";
import { ErrorBanner } from "../../kit/ErrorBanner";
import { ErrorMessage, SuccessMessage } from "../../kit/FormMessages";
import { TextField } from "../../kit/TextField";
import { useSettingsSave } from "./useSettingsSave";
import { loadCheckinLead, saveCheckinLead } from "./settings-api";
import {
  CHECKIN_LEAD_MESSAGE,
  checkinLeadMinutes,
  MAX_CHECKIN_LEAD_MINUTES,
} from "./settings-rules";
import { SettingsPanel, SettingsPanelButton } from "./SettingsPanel";

const FIELD_ID = "settings-checkin-lead";

/** How long before a planned meeting's start the door may open it. */
export function CheckinLeadSection({ organizationId }: { organizationId: string }) {
  const client = useBackend();
  const stored = useLatestRequest(
    organizationId,
    useCallback((id: string) => loadCheckinLead(client, id), [client]),
  );

  // Without the stored value there is nothing to show: a guessed one would read as saved.
  return (
    <SettingsPanel name="checkin-lead" title="Einlass">
      <ErrorBanner message={stored.failure?.message ?? null} onRetry={stored.reload} />
      {stored.data !== null ? (
        <CheckinLeadForm key={stored.data} organizationId={organizationId} stored={stored.data} />
      ) : (
        !stored.failure && <p className="settings-text">Laden...</p>
      )}
    </SettingsPanel>
  );
}

function CheckinLeadForm({ organizationId, stored }: { organizationId: string; stored: number }) {
  const client = useBackend();
  const [typed, setTyped] = useState(String(stored));
  const { busy: saving, success, error, save: run } = useSettingsSave();

  const save = (event: FormEvent) => {
    event.preventDefault();
    const minutes = checkinLeadMinutes(typed);
    return run({
      problem: minutes === null ? CHECKIN_LEAD_MESSAGE : null,
      // Sent only when the rule found a number.
      send: () => saveCheckinLead(client, organizationId, minutes ?? 0),
      success: "Einlass gespeichert!",
      then: () => setTyped(String(minutes)),
    });
  };

  return (
    <>
      <SuccessMessage text={success} />
      <ErrorMessage text={error} />
      {/* The rule below tells what is wrong in German; the browser's own check would not. */}
      <form className="form-stack" noValidate onSubmit={(event) => void save(event)}>
        <div className="settings-grid">
          <TextField
            id={FIELD_ID}
            label="Einlass öffnet (Minuten vor Beginn)"
            type="number"
            inputMode="numeric"
            min={0}
            max={MAX_CHECKIN_LEAD_MINUTES}
            step={1}
            aria-describedby={`${FIELD_ID}-hint`}
            aria-invalid={error === CHECKIN_LEAD_MESSAGE}
            value={typed}
            onChange={setTyped}
          />
        </div>
        <p id={`${FIELD_ID}-hint`} className="settings-text">
          Die Tür kann eine geplante Veranstaltung so viele Minuten vor ihrem Beginn öffnen (0 bis
          1440).
        </p>
        <SettingsPanelButton busy={saving} label="Einlass speichern" />
      </form>
    </>
  );
}
