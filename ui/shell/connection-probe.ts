// The connection banner's probe: only a request that got no answer at all counts as a
// lost connection; any answer, even a refusal, shows the backend is reachable.
import type { BackendClient } from "../backend/client";
import { isConnectionFailure } from "../backend/errors";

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
