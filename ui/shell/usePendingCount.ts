import { useEffect, useState } from "react";
import { useBackend } from "../backend/backend-context";
import { countPendingMembers, PENDING_REFRESH_MS } from "./pending-count";

/** The pending members count, read now, every 30 s while mounted and when the organization changes. */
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
    return () => {
      active = false;
      window.clearInterval(timer);
    };
  }, [organizationId, client]);
  return count;
}
