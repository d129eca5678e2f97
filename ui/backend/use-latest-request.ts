// A screen's load that only ever shows the answer of its latest request, after the custom
// data hook of the React documentation: each run of the effect owns an `ignore` flag that its
// cleanup sets, so an answer that arrives after a newer request started, or after the key
// changed or the screen went away, is dropped.
//
// Use: `const members = useLatestRequest(organizationId, loadMembersOf)` with a stable
// (`useCallback`) fetcher `(key) => Promise<Result<T>>`; render `members.failure` with
// "Erneut versuchen" calling `members.reload`, and `members.data`, which keeps the last good
// answer for this key when a later load fails. No key (null) sends nothing. The fetcher's
// second argument is aborted when its answer would be dropped, so a load of many requests can
// stop sending them.
import { useCallback, useEffect, useState } from "react";
import { onConnectionRestored } from "./connection-signal";
import type { Failure, Result } from "./result";

interface Settled<T> {
  key: string;
  attempt: number;
  data: T | null;
  failure: Failure | null;
}

export interface LatestRequest<T> {
  /** The latest good answer for the current key, or null before the first one. */
  data: T | null;
  /** The failure of the latest finished request, or null when it succeeded. */
  failure: Failure | null;
  /** True until the first answer for the current key, and while a reload runs. */
  loading: boolean;
  /** Sends the request again; its answer replaces whatever is under way. */
  reload: () => void;
}

export function useLatestRequest<T>(
  key: string | null,
  load: (key: string, signal: AbortSignal) => Promise<Result<T>>,
): LatestRequest<T> {
  const [attempt, setAttempt] = useState(0);
  const [settled, setSettled] = useState<Settled<T> | null>(null);

  useEffect(() => {
    if (key === null) return;
    let ignore = false;
    const stop = new AbortController();
    void load(key, stop.signal).then((result) => {
      if (ignore) return;
      setSettled((previous) => {
        const kept = previous?.key === key ? previous.data : null;
        return result.ok
          ? { key, attempt, data: result.data, failure: null }
          : { key, attempt, data: kept, failure: result };
      });
    });
    return () => {
      ignore = true;
      stop.abort();
    };
  }, [key, attempt, load]);

  const reload = useCallback(() => setAttempt((n) => n + 1), []);
  // Nothing of another key is ever shown, not even for the first frame after a change.
  const current = settled !== null && settled.key === key ? settled : null;
  const failed = current?.failure != null;

  useEffect(() => (failed ? onConnectionRestored(reload) : undefined), [failed, reload]);

  return {
    data: current?.data ?? null,
    failure: current?.failure ?? null,
    loading: current === null || current.attempt !== attempt,
    reload,
  };
}
