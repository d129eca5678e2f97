import { useState } from "react";
import { Link } from "react-router-dom";
import { backendConnection, host, type ConnectionCheck } from "../../host";
import { ErrorMessage, SuccessMessage } from "../../kit/FormMessages";
import { TextField } from "../../kit/TextField";
import {
  connectionOf,
  describeConnection,
  formOf,
  reasonOf,
  type ConnectionChoice,
  type ConnectionForm,
} from "./connection-rules";
import "../login-page.css";
import "./connection.css";

const CHOICES: ReadonlyArray<[ConnectionChoice, string]> = [
  ["local", "Auf diesem Rechner"],
  ["remote", "Server"],
];

/** Which backend the program talks to: its own on this computer, or a server. */
export function ConnectionPage() {
  const current = backendConnection();
  const [form, setForm] = useState<ConnectionForm>(() => formOf(current));
  const [check, setCheck] = useState<ConnectionCheck | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<"check" | "save" | null>(null);

  const change = (next: ConnectionForm) => {
    setForm(next);
    setCheck(null);
    setError(null);
  };

  const runCheck = async () => {
    setBusy("check");
    setCheck(null);
    setError(null);
    try {
      setCheck(await host.checkConnection(connectionOf(form)));
    } catch (thrown) {
      setError(reasonOf(thrown));
    } finally {
      setBusy(null);
    }
  };

  // The host writes the setting and loads the window afresh on the new connection.
  const save = async () => {
    setBusy("save");
    setError(null);
    try {
      await host.saveConnection(connectionOf(form));
    } catch (thrown) {
      setError(`Fehler: ${reasonOf(thrown)}`);
      setBusy(null);
    }
  };

  const remote = form.choice === "remote";
  return (
    <div className="center-page">
      <div className="center-card connection-page">
        <Link to="/" className="login-card__back">
          ← Zurück zur Startseite
        </Link>
        <div className="center-card__header">
          <h1 className="login-card__title">Verbindung</h1>
          <p className="page-subtitle" data-testid="connection-current">
            Aktuell: {describeConnection(current)}
          </p>
        </div>
        <div className="mode-switch" role="radiogroup" aria-label="Datenbank">
          {CHOICES.map(([choice, label]) => (
            <button
              key={choice}
              type="button"
              role="radio"
              aria-checked={form.choice === choice}
              className={
                form.choice === choice
                  ? "mode-switch__part mode-switch__part--current"
                  : "mode-switch__part"
              }
              onClick={() => change({ ...form, choice })}
            >
              {label}
            </button>
          ))}
        </div>
        {remote ? (
          <>
            <TextField
              id="connection-url"
              label="Adresse des Servers"
              placeholder="https://tessaro.example.org"
              autoComplete="off"
              spellCheck={false}
              value={form.url}
              onChange={(url) => change({ ...form, url })}
            />
            <TextField
              id="connection-key"
              label="Schlüssel (publishable key)"
              autoComplete="off"
              spellCheck={false}
              value={form.key}
              onChange={(key) => change({ ...form, key })}
            />
          </>
        ) : (
          <p className="connection-page__hint">
            Tessaro speichert alle Daten in einer Datenbank auf diesem Rechner und startet sie
            selbst.
          </p>
        )}
        <SuccessMessage text={check?.ok ? check.message : null} />
        <ErrorMessage text={check && !check.ok ? check.message : error} />
        <div className="connection-page__actions">
          {remote && (
            <button
              type="button"
              className="button button--secondary"
              disabled={busy !== null}
              onClick={() => void runCheck()}
            >
              {busy === "check" ? "Prüfen..." : "Verbindung prüfen"}
            </button>
          )}
          <button
            type="button"
            className="button button--primary"
            disabled={busy !== null}
            onClick={() => void save()}
          >
            {busy === "save" ? "Speichern..." : "Speichern"}
          </button>
        </div>
      </div>
    </div>
  );
}
