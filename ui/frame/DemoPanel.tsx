import { useNavigate } from "react-router-dom";
import type { DemoInfo } from "../host";
import { doorState, signInState } from "../shared/demo-info";

/**
 * The start page's corner for a `--seed-demo` start: the demo's sign-in and door codes to
 * read, and buttons that carry them into the forms. An ordinary start renders nothing.
 */
export function DemoPanel({ info }: { info: DemoInfo | null }) {
  const navigate = useNavigate();
  if (!info) return null;
  const { access, problem } = info;
  return (
    <section className="demo-panel" aria-label="Demo" data-testid="demo-panel">
      <h2 className="demo-panel__title">Demo</h2>
      {!access && problem === "" && (
        <p className="demo-panel__text" role="status">
          Die Demo-Organisation wird angelegt…
        </p>
      )}
      {!access && problem !== "" && (
        <p className="demo-panel__text demo-panel__text--problem" role="alert">
          {problem}
        </p>
      )}
      {access && (
        <>
          <p className="demo-panel__text">
            „TSV Musterstadt (Demo)“: 40 Mitglieder, die Jahreshauptversammlung läuft.
          </p>
          <dl className="demo-panel__codes">
            <dt>E-Mail</dt>
            <dd data-testid="demo-email">{access.email}</dd>
            <dt>Passwort</dt>
            <dd data-testid="demo-password">{access.password}</dd>
            <dt>Einlass-ID</dt>
            <dd data-testid="demo-checkin-id">{access.checkinId}</dd>
            <dt>Einlass-PIN</dt>
            <dd data-testid="demo-checkin-pin">{access.checkinPin}</dd>
          </dl>
          <div className="demo-panel__actions">
            <button
              type="button"
              className="demo-panel__button"
              onClick={() => void navigate("/login", { state: signInState(access) })}
            >
              Im Büro anmelden
            </button>
            <button
              type="button"
              className="demo-panel__button demo-panel__button--door"
              onClick={() => void navigate("/checkin", { state: doorState(access) })}
            >
              Einlass öffnen
            </button>
          </div>
        </>
      )}
    </section>
  );
}
