// One result type and one error path for every backend request of the UI.
//
// A fetcher in a `*-api.ts` module sends its request through `settle` and gets
// `{ ok: true, data }` or `{ ok: false, error, message, field }`: `message` is already the
// German text for the user (no connection, a refusal, or the fetcher's fallback), `field` the
// column a refusal concerns, `error` the backend's own record for code that must tell cases
// apart. Nothing raises; a request that got no answer is a failure like any other.
import { describeBackendError, isConnectionFailure } from "./errors";

/** What the backend client answers, data request or Auth call alike. */
export interface BackendAnswer<D> {
  data: D;
  error: { message: string; code?: string; name?: string; status?: number } | null;
  count?: number | null;
  status?: number;
}

/** The backend's own account of a failure, with the answer's HTTP status (0: no answer). */
export interface BackendError {
  message: string;
  code: string;
  details: string;
  name: string;
  status: number;
}

export interface Failure {
  ok: false;
  error: BackendError;
  /** German, ready to show. */
  message: string;
  field: string | null;
  /** The request got no answer at all. */
  unreachable: boolean;
}

export type Result<T> = { ok: true; data: T } | Failure;

const text = (value: unknown) => (typeof value === "string" ? value : "");

function backendErrorOf(error: unknown, status: number | undefined): BackendError {
  const record =
    typeof error === "object" && error !== null ? (error as Record<string, unknown>) : {};
  const ownStatus = record.status;
  return {
    message: text(record.message) || (typeof error === "string" ? error : ""),
    code: text(record.code),
    details: text(record.details),
    name: text(record.name),
    status: typeof ownStatus === "number" ? ownStatus : (status ?? 0),
  };
}

/** A failure from the backend's error record (or anything thrown), in German. */
export function failureOf(error: unknown, fallback?: string, status?: number): Failure {
  const record = backendErrorOf(error, status);
  const unreachable = isConnectionFailure(record);
  const { text: message, field } = describeBackendError(record, fallback);
  return { ok: false, error: record, message, field, unreachable };
}

/**
 * Waits for a request and turns its answer into a `Result`: `pick` reads the data of a
 * successful answer; an error, or a request that raised, becomes the failure.
 */
export async function settle<D, T>(
  request: PromiseLike<BackendAnswer<D>>,
  pick: (answer: BackendAnswer<D>) => T,
  fallback?: string,
): Promise<Result<T>> {
  try {
    const answer = await request;
    if (answer.error) return failureOf(answer.error, fallback, answer.status);
    return { ok: true, data: pick(answer) };
  } catch (thrown) {
    return failureOf(thrown, fallback);
  }
}

/** The rows of a read (an answer without rows has none). */
export const rows = <R>(answer: BackendAnswer<R[] | null>): R[] => answer.data ?? [];
/** The exact count of a count request. */
export const count = (answer: BackendAnswer<unknown>): number => answer.count ?? 0;
/** For writes whose answer carries nothing the caller needs. */
export const nothing = (): void => undefined;
