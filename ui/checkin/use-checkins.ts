import { useCallback, useRef, useState } from "react";
import type { BackendClient } from "../backend/client";
import { loadCheckins } from "./checkin-api";
import type { CheckinRow } from "./types";

/**
 * The event's check-in records. Loads overlap (card toggles, manual toggles, the periodic
 * reload, other kiosks at the same door): the newest request wins, so an older answer that
 * arrives late cannot bring back a state the backend has already left, and a failed
 * reload keeps the last known list rather than showing everyone as absent.
 */
export function useCheckins(client: BackendClient, eventId: string) {
  const [checkins, setCheckins] = useState<CheckinRow[]>([]);
  const started = useRef(0);
  const shown = useRef(0);

  const load = useCallback(async (): Promise<CheckinRow[] | null> => {
    const request = ++started.current;
    const rows = await loadCheckins(client, eventId);
    if (rows === null || request < shown.current) return rows;
    shown.current = request;
    setCheckins(rows);
    return rows;
  }, [client, eventId]);

  return { checkins, load };
}
