import type { BackendClient } from "../backend/client";
import { deleteEvent, readMaintenanceRows, startEvent } from "./events-api";
import { planMaintenance } from "./maintenance";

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
