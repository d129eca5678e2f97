import { useEffect, useState } from "react";
import { useBackend } from "../backend/backend-context";
import { onPendingMembersChanged } from "../shared/pending-signal";
import { countPendingMembers, PENDING_REFRESH_MS } from "./pending-count";

/**
 * The pending members count, read now, every 30 s while mounted, when the organization
 * changes and when a screen announces that pending members changed.
 */
export function usePendingCount(organizationId: string | null): number {
  const client = useBackend();
  const [count, setCount] = useState(0);
  useEffect(() => {
    if (!organizationId) {
      setCount(0);
      return;
    }
    let active = true;
    const read = () => {
      void countPendingMembers(client, organizationId).then((n) => active && setCount(n));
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
  return count;
}
