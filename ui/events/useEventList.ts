import { useCallback, useEffect, useRef, useState } from "react";
import type { BackendClient } from "../backend/client";
import type { EventRow } from "./event-row";
import { loadEvents } from "./events-api";
import { onMaintenancePass } from "./maintenance-pass";

const NO_EVENTS: EventRow[] = [];

interface LoadedList {
  organizationId: string;
  events: EventRow[];
}

/**
 * The organization's event list, loaded at open and again after every maintenance pass of
 * the office shell. Answers that belong to a previous organization are dropped.
 */
export function useEventList(client: BackendClient, organizationId: string | null) {
  const [loaded, setLoaded] = useState<LoadedList | null>(null);
  const current = useRef(organizationId);

  const reload = useCallback(async () => {
    const id = current.current;
    if (!id) return;
    const answer = await loadEvents(client, id);
    if (current.current !== id) return;
    setLoaded({ organizationId: id, events: answer.ok ? answer.data : [] });
  }, [client]);

  useEffect(() => {
    current.current = organizationId;
    if (!organizationId) return;
    void reload();
    return onMaintenancePass((passed) => {
      if (passed === organizationId) void reload();
    });
  }, [client, organizationId, reload]);

  // The list of another organization is never shown, not even for the first frame after
  // a change: until the new one arrives the screen is loading.
  const list = loaded?.organizationId === organizationId ? loaded : null;
  return { events: list?.events ?? NO_EVENTS, loading: list === null, reload };
}
