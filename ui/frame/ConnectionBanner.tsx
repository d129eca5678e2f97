import { useCallback, useEffect, useRef, useState } from "react";
import { useBackend } from "../backend/backend-context";
import { announceConnectionRestored } from "../backend/connection-signal";
import { NO_CONNECTION_MESSAGE } from "../backend/errors";
import { backendConnection, host, onLocalBackend, type LocalBackendStatus } from "../host";
import {
  bannerShownAfter,
  localBackendBanner,
  probeBackend,
  PROBE_INTERVAL_MS,
  type LocalBackendBanner,
} from "./connection-probe";

/** Follows the start of the program's own backend, as far as the host tells it. */
function useLocalBackendBanner(): LocalBackendBanner {
  const [status, setStatus] = useState<LocalBackendStatus | null>(null);
  const hasAddress = backendConnection().url !== "";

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
    // A page with an address was loaded after the start; events tell of any later change.
    if (!hasAddress) host.localBackendStatus().then(follow, () => {});
    return () => {
      active = false;
      void stop?.();
    };
  }, [hasAddress]);

  return localBackendBanner(status, hasAddress);
}

/**
 * Probes the backend for the life of the window and tells when it cannot be reached; while
 * the program's own backend starts it waits, and tells why when that start failed.
 */
export function useConnectionProbe() {
  const client = useBackend();
  const local = useLocalBackendBanner();
  const probing = local.kind === "probe";
  const [unreachable, setUnreachable] = useState(false);
  const [detail, setDetail] = useState<string | null>(null);
  const latest = useRef(0);
  const wasShown = useRef(false);

  const probe = useCallback(async () => {
    const run = ++latest.current;
    const shownNow = bannerShownAfter(await probeBackend(client));
    // A paired server that shows another key than the pinned one looks unreachable to the
    // page; the host's own check tells the user which server and what changed.
    const connection = backendConnection();
    const check =
      shownNow && connection.pin ? await host.checkConnection(connection).catch(() => null) : null;
    // An older probe that answers late must not overrule a newer one.
    if (run !== latest.current) return;
    setDetail(check && !check.ok ? check.message : null);
    setUnreachable(shownNow);
    if (wasShown.current && !shownNow) announceConnectionRestored();
    wasShown.current = shownNow;
  }, [client]);

  useEffect(() => {
    if (!probing) return;
    const runs = latest;
    void probe();
    const timer = window.setInterval(() => void probe(), PROBE_INTERVAL_MS);
    const online = () => void probe();
    const offline = () => {
      latest.current++;
      wasShown.current = true;
      setUnreachable(true);
    };
    window.addEventListener("online", online);
    window.addEventListener("offline", offline);
    return () => {
      // A probe still under way when probing stops must not show the banner afterwards.
      runs.current++;
      window.clearInterval(timer);
      window.removeEventListener("online", online);
      window.removeEventListener("offline", offline);
    };
  }, [probe, probing]);

  const text =
    local.kind === "failed"
      ? local.reason
      : probing && unreachable
        ? (detail ?? NO_CONNECTION_MESSAGE)
        : null;
  const fromHost = text !== null && text === detail;
  return { text, fromHost, canRetry: probing, probe };
}

export function ConnectionBanner() {
  const { text, fromHost, canRetry, probe } = useConnectionProbe();
  if (text === null) return null;
  return (
    <div
      className={`connection-banner${fromHost ? " connection-banner--reason" : ""}`}
      role="alert"
    >
      <span aria-hidden="true">⚠️</span>
      <span className="connection-banner__text">{text}</span>
      {canRetry && (
        <button type="button" className="connection-banner__retry" onClick={() => void probe()}>
          Erneut versuchen
        </button>
      )}
    </div>
  );
}
