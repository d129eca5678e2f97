import { useState, type FormEvent } from "react";
import { Link, useLocation, useNavigate } from "react-router-dom";
import { resendConfirmation } from "../backend/auth";
import { useBackend } from "../backend/backend-context";
import { translateSignInError } from "../backend/errors";
import { useSession } from "../backend/session-state";
import { demoSignInFrom } from "../shared/demo-info";
import { ErrorMessage, SuccessMessage } from "../kit/FormMessages";
import { OFFICE_START_ROUTE, registrationProblem } from "./login-rules";
import { PasswordField, TextField } from "../kit/TextField";
import { useTransientText } from "./useTransientText";
import "./login-page.css";

type Mode = "login" | "register";

/** A stored session stays valid across restarts; the screen offers the way on instead of a new sign-in. */
function SignedInNotice() {
  const { user, loading } = useSession();
  if (loading || !user) return null;
  return (
    <div className="signed-in-notice">
      <span className="signed-in-notice__who">
        Angemeldet als <strong>{user.email ?? ""}</strong>
      </span>
      <Link to={OFFICE_START_ROUTE} className="button button--primary signed-in-notice__go">
        Weiter zum Büro →
      </Link>
    </div>
  );
}

export function LoginPage() {
  const client = useBackend();
  const navigate = useNavigate();
  // The start page's demo panel fills the form; the user still signs in.
  const prefill = demoSignInFrom(useLocation().state);
  const [mode, setMode] = useState<Mode>("login");
  const [email, setEmail] = useState(prefill?.email ?? "");
  const [password, setPassword] = useState(prefill?.password ?? "");
  const [confirmation, setConfirmation] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useTransientText();
  const [busy, setBusy] = useState(false);
  // Set when sign-in answered that the address still waits for its confirmation link.
  const [unconfirmed, setUnconfirmed] = useState(false);

  const switchMode = (next: Mode) => {
    setMode(next);
    setError(null);
    setSuccess(null);
    setUnconfirmed(false);
  };

  const resend = async () => {
    setError(null);
    setSuccess(null);
    setBusy(true);
    try {
      const { error: failure } = await resendConfirmation(client, email);
      if (failure) {
        setError(translateSignInError(failure.message));
        return;
      }
      setUnconfirmed(false);
      setSuccess("Bestätigungs-E-Mail wurde erneut gesendet.");
    } catch (thrown) {
      setError(translateSignInError(thrown instanceof Error ? thrown.message : null));
    } finally {
      setBusy(false);
    }
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    setSuccess(null);
    setUnconfirmed(false);
    setBusy(true);
    try {
      if (mode === "register") {
        const problem = registrationProblem(password, confirmation);
        if (problem) {
          setError(problem);
          return;
        }
        const { error: failure } = await client.auth.signUp({ email, password });
        if (failure) {
          setError(translateSignInError(failure.message));
          return;
        }
        setSuccess("Registrierung erfolgreich! Du kannst dich jetzt anmelden.");
        setMode("login");
        setPassword("");
        setConfirmation("");
      } else {
        const { error: failure } = await client.auth.signInWithPassword({ email, password });
        if (failure) {
          setError(translateSignInError(failure.message));
          setUnconfirmed(failure.message.includes("Email not confirmed"));
          return;
        }
        void navigate(OFFICE_START_ROUTE);
      }
    } catch (thrown) {
      setError(translateSignInError(thrown instanceof Error ? thrown.message : null));
    } finally {
      setBusy(false);
    }
  };

  const registering = mode === "register";
  return (
    <div className="center-page">
      <div className="center-card">
        <Link to="/" className="login-card__back">
          ← Zurück zur Startseite
        </Link>
        <div className="center-card__header">
          <h1 className="login-card__title">Tessaro</h1>
          <p className="page-subtitle">{registering ? "Neues Konto erstellen" : "Melde dich an"}</p>
        </div>
        <SignedInNotice />
        <div className="mode-switch" role="tablist">
          <button
            type="button"
            role="tab"
            aria-selected={!registering}
            className={
              registering ? "mode-switch__part" : "mode-switch__part mode-switch__part--current"
            }
            onClick={() => switchMode("login")}
          >
            Anmelden
          </button>
          <button
            type="button"
            role="tab"
            aria-selected={registering}
            className={
              registering ? "mode-switch__part mode-switch__part--current" : "mode-switch__part"
            }
            onClick={() => switchMode("register")}
          >
            Registrieren
          </button>
        </div>
        <SuccessMessage text={success} />
        <ErrorMessage text={error} />
        {unconfirmed && !registering && (
          <button
            type="button"
            className="button button--secondary"
            disabled={busy}
            onClick={() => void resend()}
          >
            Bestätigungs-E-Mail erneut senden
          </button>
        )}
        <form className="login-form" onSubmit={(event) => void submit(event)}>
          <TextField
            id="login-email"
            label="E-Mail"
            type="email"
            required
            autoComplete="email"
            placeholder="name@verein.de"
            value={email}
            onChange={setEmail}
          />
          <PasswordField
            id="login-password"
            label="Passwort"
            required
            autoComplete={registering ? "new-password" : "current-password"}
            value={password}
            onChange={setPassword}
          />
          {registering && (
            <PasswordField
              id="login-confirmation"
              label="Passwort bestätigen"
              required
              autoComplete="new-password"
              value={confirmation}
              onChange={setConfirmation}
            />
          )}
          <button
            type="submit"
            className="button button--primary login-form__submit"
            disabled={busy}
          >
            {busy
              ? registering
                ? "Registrieren..."
                : "Anmelden..."
              : registering
                ? "Konto erstellen"
                : "Anmelden"}
          </button>
        </form>
      </div>
    </div>
  );
}
