import { useState, type FormEvent } from "react";
import { useNavigate } from "react-router-dom";
import { useBackend } from "../../backend/backend-context";
import { useOrganization } from "../../backend/organization-state";
import { useSession } from "../../backend/session-state";
import { ErrorMessage } from "../../kit/FormMessages";
import { TextField } from "../../kit/TextField";
import { invitationCodeProblem, invitationRefusal } from "../settings/colleague-rules";
import { acceptInvitation } from "./onboarding-api";

/** Joining an organization whose board invited this account's e-mail address. */
export function InvitationStep() {
  const client = useBackend();
  const navigate = useNavigate();
  const { user } = useSession();
  const { loadOrganization } = useOrganization();
  const [code, setCode] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const accept = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    const problem = invitationCodeProblem(code);
    if (problem) {
      setError(problem);
      return;
    }
    if (!user) return;
    setBusy(true);
    const accepted = await acceptInvitation(client, code);
    const refused = accepted.ok ? accepted.data.refusal : null;
    const failed = accepted.ok ? null : accepted.message;
    if (refused || failed) {
      setError(refused ? invitationRefusal(refused) : failed);
      setBusy(false);
      return;
    }
    await loadOrganization(user.id);
    void navigate("/dashboard");
  };

  return (
    <form className="form-stack" onSubmit={(event) => void accept(event)}>
      <p className="page-subtitle">
        Der Vorstand deiner Organisation hat dir einen Einladungscode gegeben. Er gilt für die
        E-Mail-Adresse {user?.email ? <strong>{user.email}</strong> : "deines Kontos"}.
      </p>
      <ErrorMessage text={error} />
      <TextField
        id="invitation-code"
        label="Einladungscode"
        placeholder="ABCD-EFGH-JKLM"
        autoComplete="off"
        spellCheck={false}
        value={code}
        onChange={setCode}
      />
      <button type="submit" className="button button--primary" disabled={busy}>
        {busy ? "Bitte warten..." : "Beitreten"}
      </button>
    </form>
  );
}
