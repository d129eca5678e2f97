import { useCallback, useRef, useState } from "react";
import type { BackendClient } from "../backend/client";
import type { BackendError } from "../backend/result";
import { loadCheckins } from "./checkin-api";
import type { CheckinRow } from "./types";

/**
 * The event's check-in records. Loads overlap (card toggles, manual toggles, the periodic
 * reload, other kiosks at the same door): the newest request wins, so an older answer that
 * arrives late cannot bring back a state the backend has already left, and a failed
 * reload keeps the last known list rather than showing everyone as absent. `loaded` tells
 * whether any load has succeeded yet; `error` holds the failure of the newest load.
 */
export function useCheckins(client: BackendClient, eventId: string) {
  const [checkins, setCheckins] = useState<CheckinRow[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState<BackendError | null>(null);
  const started = useRef(0);
  const shown = useRef(0);

  const load = useCallback(async (): Promise<CheckinRow[] | null> => {
    const request = ++started.current;
    const answer = await loadCheckins(client, eventId);
    if (request < shown.current) return answer.ok ? answer.data : null;
    shown.current = request;
    if (!answer.ok) {
      setError(answer.error);
      return null;
    }
    setError(null);
    setLoaded(true);
    setCheckins(answer.data);
    return answer.data;
  }, [client, eventId]);

  return { checkins, loaded, error, load };
}
