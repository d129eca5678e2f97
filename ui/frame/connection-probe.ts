// The connection banner's probe: only a request that got no answer at all counts as a
// lost connection; any answer, even a refusal, shows the backend is reachable.
import type { BackendClient } from "../backend/client";
import { isConnectionFailure } from "../backend/errors";
import type { LocalBackendStatus } from "../host";

export type ProbeResult = { answered: { error: unknown } } | { thrown: unknown };

export function bannerShownAfter(result: ProbeResult): boolean {
  if ("thrown" in result) return true;
  return isConnectionFailure(result.answered.error);
}

export async function probeBackend(client: BackendClient): Promise<ProbeResult> {
  try {
    // The client retries reads that got no answer for several seconds; the banner must
    // tell at once.
    const { error } = await client.from("events").select("id").limit(1).retry(false);
    return { answered: { error } };
  } catch (thrown) {
    return { thrown };
  }
}

export const PROBE_INTERVAL_MS = 30_000;

/** What the banner does about the program's own backend. */
export type LocalBackendBanner =
  { kind: "probe" } | { kind: "wait" } | { kind: "failed"; reason: string };

const START_FAILED_MESSAGE = "Die lokale Datenbank konnte nicht gestartet werden.";

/**
 * While the program's own backend starts there is no connection to lose: the banner waits
 * rather than probing an address that answers only once the start is done, when the page takes
 * the address. A failed start is told with the host's reason.
 */
export function localBackendBanner(
  status: LocalBackendStatus | null,
  hasAddress: boolean,
): LocalBackendBanner {
  if (status?.state === "failed")
    return { kind: "failed", reason: status.text || START_FAILED_MESSAGE };
  if (status?.state === "starting" || !hasAddress) return { kind: "wait" };
  return { kind: "probe" };
}
