import { useState } from "react";
import { Link } from "react-router-dom";
import { backendConnection, host, type BackendConnection, type ConnectionCheck } from "../../host";
import { ErrorMessage, SuccessMessage } from "../../kit/FormMessages";
import { TextField } from "../../kit/TextField";
import {
  chosenConnection,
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
  ["paired", "Server im Vereinsnetz"],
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

  const chosen = () => {
    const read = chosenConnection(form);
    if (!read.ok) setError(read.problem);
    return read.ok ? read.connection : null;
  };

  const runCheck = async () => {
    setCheck(null);
    setError(null);
    const connection = chosen();
    if (!connection) return null;
    setBusy("check");
    try {
      const result = await host.checkConnection(connection);
      setCheck(result);
      return result.ok ? connection : null;
    } catch (thrown) {
      setError(reasonOf(thrown));
      return null;
    } finally {
      setBusy(null);
    }
  };

  // The host writes the setting and loads the window afresh on the new connection.
  const save = async (connection: BackendConnection | null) => {
    if (!connection) return;
    setBusy("save");
    setError(null);
    try {
      await host.saveConnection(connection);
    } catch (thrown) {
      setError(`Fehler: ${reasonOf(thrown)}`);
      setBusy(null);
    }
  };

  // A paired server is saved only once it showed the pinned key and answered as Tessaro.
  const connect = async () => save(await runCheck());

  const remote = form.choice === "remote";
  const paired = form.choice === "paired";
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
        ) : paired ? (
          <div className="field">
            <label htmlFor="connection-pairing">Kopplungstext</label>
            <textarea
              id="connection-pairing"
              className="input connection-page__pairing"
              rows={4}
              autoComplete="off"
              spellCheck={false}
              placeholder="tessaro-pairing:1 url=https://… key=… pin=sha256/…"
              value={form.pairing}
              onChange={(e) => change({ ...form, pairing: e.target.value })}
            />
            <p className="connection-page__hint">
              Führe auf dem Server „tessaro-server pair“ aus und füge die ausgegebene Zeile hier
              ein. Tessaro vertraut dann genau diesem Server und seinem Schlüssel.
            </p>
          </div>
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
          {paired ? (
            <button
              type="button"
              className="button button--primary"
              disabled={busy !== null}
              onClick={() => void connect()}
            >
              {busy === null ? "Verbinden" : "Verbinden..."}
            </button>
          ) : (
            <button
              type="button"
              className="button button--primary"
              disabled={busy !== null}
              onClick={() => void save(chosen())}
            >
              {busy === "save" ? "Speichern..." : "Speichern"}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
