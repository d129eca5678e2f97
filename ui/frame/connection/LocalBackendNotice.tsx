import { useEffect, useState } from "react";
import { Link } from "react-router-dom";
import { backendConnection, host, onLocalBackend, type LocalBackendStatus } from "../../host";
import "./connection.css";

/**
 * The start page's corner: the link to the connection screen and, while the program's own
 * backend starts, how far it has come. Once it answers, the page takes its address and the
 * screens start afresh on it.
 */
export function LocalBackendNotice() {
  const [status, setStatus] = useState<LocalBackendStatus | null>(null);

  useEffect(() => {
    let active = true;
    let stop: (() => Promise<void>) | null = null;
    const follow = (next: LocalBackendStatus) => {
      if (active) setStatus(next);
    };
    void onLocalBackend(follow).then((unlisten) => {
      if (active) stop = unlisten;
      else void unlisten();
    });
    // A page that got an address loaded after the backend answered; events tell of any change.
    if (backendConnection().url === "") host.localBackendStatus().then(follow, () => {});
    return () => {
      active = false;
      void stop?.();
    };
  }, []);

  const starting = status?.state === "starting";
  // A failed start is told by the connection banner, with the host's reason.
  return (
    <div className="local-backend">
      {starting && (
        <div className="local-backend__progress" role="status">
          <span>Lokale Datenbank wird gestartet…</span>
          <progress max={status.steps} value={status.step} />
          <span className="local-backend__step">
            Schritt {status.step} von {status.steps}: {status.text}
          </span>
        </div>
      )}
      <Link to="/connection" className="local-backend__link">
        Verbindung
      </Link>
    </div>
  );
}
