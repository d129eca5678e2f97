// The members screen's register, loaded in two steps so that a large one shows at once: the
// first members (a screenful and more) come in a small answer and are shown while the whole
// register follows in one answer, which then replaces them. Only the whole register counts:
// it is one reading of the database, so no member is missing or shown twice, and only with
// it are counts, searches and exports allowed (`complete`). A register smaller than the first
// answer is complete with it. A reload keeps the whole register shown until its new reading
// arrives, without a first step.
//
// Otherwise it behaves as `useLatestRequest`: only the latest request's answer is shown,
// nothing of another organization, a failed reload keeps the last whole register (a first
// step is never kept after a failure), and a failure reloads when the connection returns.
import { useCallback, useEffect, useRef, useState } from "react";
import { onConnectionRestored } from "../backend/connection-signal";
import type { Failure, Result } from "../backend/result";

export interface RegisterLoads<T> {
  /** The first `size` rows in the register's order; fewer means these are all of them. */
  first: (key: string) => Promise<Result<T[]>>;
  size: number;
  /** The whole register. */
  all: (key: string) => Promise<Result<T[]>>;
}

export interface Register<T> {
  /** The rows to show: the first step, or the whole register; null before either. */
  rows: readonly T[] | null;
  /** `rows` is the whole register. */
  complete: boolean;
  /** The failure of the latest request, or null when it succeeded. */
  failure: Failure | null;
  reload: () => void;
}

interface Settled<T> {
  key: string;
  rows: readonly T[] | null;
  complete: boolean;
  failure: Failure | null;
}

export function useRegister<T>(key: string | null, loads: RegisterLoads<T>): Register<T> {
  const [attempt, setAttempt] = useState(0);
  const [settled, setSettled] = useState<Settled<T> | null>(null);
  // The last whole register, kept through failed reloads and read when a request starts.
  const whole = useRef<{ key: string; rows: readonly T[] } | null>(null);

  useEffect(() => {
    if (key === null) return;
    let ignore = false;
    // What another key left is never kept (and a later return to that key starts afresh).
    if (whole.current?.key !== key) whole.current = null;
    const kept = () => whole.current?.rows ?? null;
    const show = (next: Settled<T>) => {
      if (ignore) return;
      if (next.complete && next.rows !== null) whole.current = { key, rows: next.rows };
      setSettled(next);
    };
    const fail = (failure: Failure) => {
      const rows = kept();
      show({ key, rows, complete: rows !== null, failure });
    };
    const { first, size, all } = loads;

    void (async () => {
      if (kept() === null) {
        const firstRows = await first(key);
        if (ignore) return;
        if (!firstRows.ok) return fail(firstRows);
        const complete = firstRows.data.length < size;
        show({ key, rows: firstRows.data, complete, failure: null });
        if (complete) return;
      }
      const allRows = await all(key);
      if (ignore) return;
      if (!allRows.ok) return fail(allRows);
      show({ key, rows: allRows.data, complete: true, failure: null });
    })();
    return () => {
      ignore = true;
    };
  }, [key, attempt, loads]);

  const reload = useCallback(() => setAttempt((n) => n + 1), []);
  // Nothing of another key is ever shown, not even for the first frame after a change.
  const current = settled !== null && settled.key === key ? settled : null;
  const failed = current?.failure != null;

  useEffect(() => (failed ? onConnectionRestored(reload) : undefined), [failed, reload]);

  return {
    rows: current?.rows ?? null,
    complete: current?.complete ?? false,
    failure: current?.failure ?? null,
    reload,
  };
}
