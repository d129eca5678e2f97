import { useCallback, useEffect, useRef, useState } from "react";
import type { BackendClient } from "../backend/client";
import type { EventRow } from "./event-row";
import { loadEvents } from "./events-api";
import { runMaintenancePass } from "./maintenance-pass";

export const MAINTENANCE_INTERVAL_MS = 60_000;

const NO_EVENTS: EventRow[] = [];

interface LoadedList {
  organizationId: string;
  events: EventRow[];
}

/**
 * The organization's event list, with the maintenance pass at open and every 60 s while
 * the screen is shown. A new organization replaces the timer, and answers that belong to
 * the previous one are dropped.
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
    const pass = () => void runMaintenancePass(client, organizationId).then(reload);
    void reload();
    pass();
    const timer = setInterval(pass, MAINTENANCE_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [client, organizationId, reload]);

  // The list of another organization is never shown, not even for the first frame after
  // a change: until the new one arrives the screen is loading.
  const list = loaded?.organizationId === organizationId ? loaded : null;
  return { events: list?.events ?? NO_EVENTS, loading: list === null, reload };
}
