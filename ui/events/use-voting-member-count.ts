import { useEffect, useState } from "react";
import type { BackendClient } from "../backend/client";
import { countVotingMembers } from "./events-api";

/**
 * The register's number of members entitled to vote, read once when a form opens; null
 * until it is known or when it could not be read (the field then stays as it is).
 */
export function useVotingMemberCount(
  client: BackendClient,
  organizationId: string | null,
  wanted = true,
): number | null {
  const [count, setCount] = useState<number | null>(null);
  useEffect(() => {
    if (!organizationId || !wanted) return;
    let current = true;
    void countVotingMembers(client, organizationId).then((answer) => {
      if (current && answer.ok) setCount(answer.data);
    });
    return () => {
      current = false;
    };
  }, [client, organizationId, wanted]);
  return count;
}
