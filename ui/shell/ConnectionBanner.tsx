import { useCallback, useEffect, useRef, useState } from "react";
import { useBackend } from "../backend/backend-context";
import { announceConnectionRestored } from "../backend/connection-signal";
import { NO_CONNECTION_MESSAGE } from "../backend/errors";
import { bannerShownAfter, probeBackend, PROBE_INTERVAL_MS } from "./connection-probe";

/** Probes the backend for the life of the window and tells when it cannot be reached. */
export function useConnectionProbe() {
  const client = useBackend();
  const [shown, setShown] = useState(false);
  const latest = useRef(0);
  const wasShown = useRef(false);

  const probe = useCallback(async () => {
    const run = ++latest.current;
    const shownNow = bannerShownAfter(await probeBackend(client));
    // An older probe that answers late must not overrule a newer one.
    if (run !== latest.current) return;
    setShown(shownNow);
    if (wasShown.current && !shownNow) announceConnectionRestored();
    wasShown.current = shownNow;
  }, [client]);

  useEffect(() => {
    void probe();
    const timer = window.setInterval(() => void probe(), PROBE_INTERVAL_MS);
    const online = () => void probe();
    const offline = () => {
      latest.current++;
      wasShown.current = true;
      setShown(true);
    };
    window.addEventListener("online", online);
    window.addEventListener("offline", offline);
    return () => {
      window.clearInterval(timer);
      window.removeEventListener("online", online);
      window.removeEventListener("offline", offline);
    };
  }, [probe]);

  return { shown, probe };
}

export function ConnectionBanner() {
  const { shown, probe } = useConnectionProbe();
  if (!shown) return null;
  return (
    <div className="connection-banner" role="alert">
      <span aria-hidden="true">⚠️</span>
      <span className="connection-banner__text">{NO_CONNECTION_MESSAGE}</span>
      <button type="button" className="connection-banner__retry" onClick={() => void probe()}>
        Erneut versuchen
      </button>
    </div>
  );
}
