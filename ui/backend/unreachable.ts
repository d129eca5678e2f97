// A request that got no answer at all is worded differently by every engine: Chromium says
// "Failed to fetch", the window's WebKit "Load failed", Firefox "NetworkError when attempting
// to fetch resource.". The backend client's fetch turns each of them into one error of our
// own name, so the client libraries hand it on recognisably, whatever the engine said.

export const UNREACHABLE_ERROR_NAME = "BackendUnreachableError";

export class BackendUnreachableError extends Error {
  override name = UNREACHABLE_ERROR_NAME;
  constructor(readonly cause: unknown) {
    super(cause instanceof Error ? cause.message : String(cause));
  }
}

const isAbort = (thrown: unknown) =>
  typeof thrown === "object" &&
  thrown !== null &&
  ((thrown as { name?: unknown }).name === "AbortError" ||
    (thrown as { code?: unknown }).code === "ABORT_ERR");

/**
 * `fetch` as the backend client uses it: a rejected request becomes a
 * `BackendUnreachableError`; a cancelled one stays a cancellation. The global `fetch` is
 * looked up per call so that tests may replace it.
 */
export const fetchReportingUnreachable: typeof fetch = async (input, init) => {
  try {
    return await globalThis.fetch(input, init);
  } catch (thrown) {
    if (isAbort(thrown)) throw thrown;
    throw new BackendUnreachableError(thrown);
  }
};
