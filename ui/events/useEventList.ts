import { useCallback, useEffect } from "react";
import type { BackendClient } from "../backend/client";
import { useLatestRequest } from "../backend/use-latest-request";
import type { EventRow } from "./event-row";
import { loadEvents } from "./events-api";
import { runMaintenancePass } from "./maintenance-pass";

export const MAINTENANCE_INTERVAL_MS = 60_000;

const NO_EVENTS: EventRow[] = [];

/**
 * The organization's event list, with the maintenance pass at open and every 60 s while
 * the screen is shown. A new organization replaces the timer; answers that belong to the
 * previous one, or to an older read, are dropped. A failed read keeps the list shown before.
 */
export function useEventList(client: BackendClient, organizationId: string | null) {
  const list = useLatestRequest(
    organizationId,
    useCallback((id: string) => loadEvents(client, id), [client]),
  );
  const { reload } = list;

  useEffect(() => {
    if (!organizationId) return;
    const pass = () => void runMaintenancePass(client, organizationId).then(reload);
    pass();
    const timer = setInterval(pass, MAINTENANCE_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [client, organizationId, reload]);

  return {
    events: list.data ?? NO_EVENTS,
    /** False until a list has arrived: nothing may then be shown as "no events". */
    loaded: list.data !== null,
    loading: list.loading,
    failure: list.failure,
    reload,
  };
}
