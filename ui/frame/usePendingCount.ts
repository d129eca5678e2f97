import { useEffect, useState } from "react";
import { useBackend } from "../backend/backend-context";
import { onPendingMembersChanged } from "../shared/pending-signal";
import { countPendingMembers, PENDING_REFRESH_MS } from "./pending-count";

interface Reading {
  organizationId: string;
  count: number;
}

/**
 * The pending members count, read now, every 30 s while mounted, when the organization
 * changes and when a screen announces that pending members changed. Without an
 * organization, and for one not read yet, it is 0.
 */
export function usePendingCount(organizationId: string | null): number {
  const client = useBackend();
  // A count is kept with its organization, so it is never shown for another one.
  const [reading, setReading] = useState<Reading | null>(null);
  useEffect(() => {
    if (!organizationId) return;
    let active = true;
    const read = () => {
      void countPendingMembers(client, organizationId).then((count) => {
        if (active) setReading({ organizationId, count });
      });
    };
    read();
    const timer = window.setInterval(read, PENDING_REFRESH_MS);
    const stopListening = onPendingMembersChanged(read);
    return () => {
      active = false;
      window.clearInterval(timer);
      stopListening();
    };
  }, [organizationId, client]);
  return reading !== null && reading.organizationId === organizationId ? reading.count : 0;
}
