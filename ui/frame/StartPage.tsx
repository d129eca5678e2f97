import { useNavigate } from "react-router-dom";
import { LocalBackendNotice } from "./connection/LocalBackendNotice";
import { DemoPanel } from "./DemoPanel";
import { useDemoInfo } from "../shared/demo-info";
import "./start-page.css";

export function StartPage() {
  const navigate = useNavigate();
  const demo = useDemoInfo();
  return (
    <div className="start-page">
      <button
        type="button"
        className="start-page__half start-page__half--office"
        onClick={() => void navigate("/login")}
      >
        <span className="start-page__icon start-page__icon--office" aria-hidden="true">
          🏢
        </span>
        <span className="start-page__heading">Büro</span>
        <span className="start-page__text">
          Verwaltung von Mitgliedern, Kategorien und Veranstaltungen. Zugang nur für autorisierte
          Administratoren.
        </span>
        <span className="start-page__action start-page__action--office">Anmelden →</span>
      </button>
      <button
        type="button"
        className="start-page__half start-page__half--door"
        onClick={() => void navigate("/checkin")}
      >
        <span className="start-page__icon start-page__icon--door" aria-hidden="true">
          🚪
        </span>
        <span className="start-page__heading">Einlass-Terminal</span>
        <span className="start-page__text">
          Check-In und Check-Out von Mitgliedern bei laufenden Veranstaltungen. Zugang per
          Einlass-ID und PIN.
        </span>
        <span className="start-page__action start-page__action--door">Einlass öffnen →</span>
      </button>
      <button
        type="button"
        className="start-page__board-link"
        onClick={() => void navigate("/board")}
      >
        📽️ Saalanzeige
      </button>
      <LocalBackendNotice />
      <DemoPanel info={demo} />
      <div className="start-page__brand" aria-hidden="true">
        Tessaro
      </div>
    </div>
  );
}
