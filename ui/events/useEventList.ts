import { useCallback, useEffect, useRef, useState } from "react";
import type { BackendClient } from "../backend/client";
import type { EventRow } from "./event-row";
import { loadEvents } from "./events-api";
import { runMaintenancePass } from "./maintenance-pass";

export const MAINTENANCE_INTERVAL_MS = 60_000;

/**
 * The organization's event list, with the maintenance pass at open and every 60 s while
 * the screen is shown. A new organization replaces the timer, and answers that belong to
 * the previous one are dropped.
 */
export function useEventList(client: BackendClient, organizationId: string | null) {
  const [events, setEvents] = useState<EventRow[]>([]);
  const [loading, setLoading] = useState(true);
  const current = useRef(organizationId);
  current.current = organizationId;

  const reload = useCallback(async () => {
    const id = current.current;
    if (!id) return;
    const answer = await loadEvents(client, id);
    if (current.current !== id) return;
    setEvents(answer.ok ? answer.data : []);
    setLoading(false);
  }, [client]);

  useEffect(() => {
    if (!organizationId) return;
    setEvents([]);
    setLoading(true);
    const pass = () => void runMaintenancePass(client, organizationId).then(reload);
    void reload();
    pass();
    const timer = setInterval(pass, MAINTENANCE_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [client, organizationId, reload]);

  return { events, loading, reload };
}
