import { useCallback, useEffect } from "react";
import type { BackendClient } from "../backend/client";
import { useLatestRequest } from "../backend/use-latest-request";
import type { EventRow } from "./event-row";
import { loadEvents } from "./events-api";
import { onMaintenancePass } from "./maintenance-pass";

const NO_EVENTS: EventRow[] = [];

/**
 * The organization's event list, loaded at open and again after every maintenance pass of
 * the office frame. Answers that belong to a previous organization, or to an older read,
 * are dropped; a failed read keeps the list shown before.
 */
export function useEventList(client: BackendClient, organizationId: string | null) {
  const list = useLatestRequest(
    organizationId,
    useCallback((id: string) => loadEvents(client, id), [client]),
  );
  const { reload } = list;

  // the first read comes with the organization; a maintenance pass may change the list
  useEffect(() => {
    if (!organizationId) return;
    return onMaintenancePass((passed) => {
      if (passed === organizationId) reload();
    });
  }, [organizationId, reload]);

  return {
    events: list.data ?? NO_EVENTS,
    /** False until a list has arrived: nothing may then be shown as "no events". */
    loaded: list.data !== null,
    loading: list.loading,
    failure: list.failure,
    reload,
  };
}
