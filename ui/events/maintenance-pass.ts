import { useEffect } from "react";
import type { BackendClient } from "../backend/client";
import { deleteEvent, readMaintenanceRows, startEvent } from "./events-api";
import { planMaintenance } from "./maintenance";

export const MAINTENANCE_INTERVAL_MS = 60_000;

/**
 * One maintenance pass: starts at most one due event and deletes what is due, all
 * requests sent together. Failures are left for the next list load to show.
 */
export async function runMaintenancePass(
  client: BackendClient,
  organizationId: string,
  now: Date = new Date(),
): Promise<void> {
  const read = await readMaintenanceRows(client, organizationId);
  if (!read.ok || read.data.length === 0) return;
  const plan = planMaintenance(read.data, now);
  await Promise.all([
    ...(plan.start ? [startEvent(client, plan.start)] : []),
    ...plan.deletions.map((id) => deleteEvent(client, id)),
  ]);
}

type PassListener = (organizationId: string) => void;
const passListeners = new Set<PassListener>();

/** Tells a screen each time a pass for an organization has ended; returns the unsubscribe. */
export function onMaintenancePass(listener: PassListener): () => void {
  passListeners.add(listener);
  return () => {
    passListeners.delete(listener);
  };
}

/**
 * Runs the pass when an office screen opens and every 60 s while the office is open, so
 * meetings start on time whichever screen the office looks at.
 */
export function useMaintenancePass(client: BackendClient, organizationId: string | null) {
  useEffect(() => {
    if (!organizationId) return;
    let open = true;
    const pass = () =>
      void runMaintenancePass(client, organizationId).then(() => {
        if (!open) return;
        for (const listener of [...passListeners]) listener(organizationId);
      });
    pass();
    const timer = setInterval(pass, MAINTENANCE_INTERVAL_MS);
    return () => {
      open = false;
      clearInterval(timer);
    };
  }, [client, organizationId]);
}
