import { useState } from "react";
import { useNavigate } from "react-router-dom";
import { useBackend } from "../../backend/backend-context";
import { useSession } from "../../backend/session-state";
import { ConfirmDialog } from "../../kit/ConfirmDialog";
import { ErrorMessage } from "../../kit/FormMessages";
import { deleteOrganization } from "./settings-api";
import { deleteConfirmationMessage } from "./settings-rules";
import { SettingsPanel } from "./SettingsPanel";

export function DangerZone({
  organizationId,
  organizationName,
}: {
  organizationId: string;
  organizationName: string;
}) {
  const client = useBackend();
  const navigate = useNavigate();
  const { signOut } = useSession();
  const [asking, setAsking] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const remove = async () => {
    setAsking(false);
    setError(null);
    setDeleting(true);
    const deleted = await deleteOrganization(client, organizationId);
    if (!deleted.ok) {
      // The organization is still there: signing out now would hide that from the user.
      setError(`Fehler: ${deleted.message}`);
      setDeleting(false);
      return;
    }
    // Leave the guarded route first: signed out on it, the guard would send the window to
    // the sign-in screen instead of the start page.
    void navigate("/", { replace: true });
    await signOut();
  };

  return (
    <SettingsPanel name="danger" title="⚠️ Gefahrenzone" danger>
      <ErrorMessage text={error} />
      <p className="settings-text">
        Das Löschen der Organisation entfernt alle Mitglieder, Events und Daten dauerhaft. Diese
        Aktion kann nicht rückgängig gemacht werden.
      </p>
      <div className="settings-panel__actions">
        <button
          type="button"
          className="button button--danger"
          disabled={deleting}
          onClick={() => setAsking(true)}
        >
          {deleting ? "Löschen..." : "Organisation löschen"}
        </button>
      </div>
      {asking && (
        <ConfirmDialog
          title="Organisation löschen"
          message={deleteConfirmationMessage(organizationName)}
          confirmLabel="Ja, Organisation löschen"
          danger
          onConfirm={() => void remove()}
          onCancel={() => setAsking(false)}
        />
      )}
    </SettingsPanel>
  );
}
