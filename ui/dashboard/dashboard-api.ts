// Requests of the dashboard. The figures are exact counts, no rows are transferred.
import type { BackendClient } from "../backend/client";
import { requiredCount, type QuorumSettings } from "../shared/quorum";
import type { CheckinRef, RankedMemberRow } from "./ranking";

export interface RunningEventFigures {
  name: string;
  present: number;
  required: number;
}

export interface DashboardFigures {
  memberCount: number;
  eventCount: number;
  finishedEventCount: number;
  pendingCount: number;
  runningEvent: RunningEventFigures | null;
}

type Answer<T> = { ok: true; value: T } | { ok: false; error: unknown };

class RequestFailed extends Error {
  constructor(readonly failure: unknown) {
    super("request failed");
  }
}

async function exactCount(
  query: PromiseLike<{ count: number | null; error: unknown }>,
): Promise<number> {
  const { count, error } = await query;
  if (error) throw new RequestFailed(error);
  return count ?? 0;
}

/** The figures, one request after another; the first failure ends the load. */
export async function loadFigures(
  client: BackendClient,
  organizationId: string,
): Promise<Answer<DashboardFigures>> {
  const count = (table: string) => client.from(table).select("*", { count: "exact", head: true });
  try {
    const memberCount = await exactCount(
      count("members")
        .eq("organization_id", organizationId)
        .eq("is_active", true)
        .eq("is_confirmed", true),
    );
    const eventCount = await exactCount(count("events").eq("organization_id", organizationId));
    const finishedEventCount = await exactCount(
      count("events").eq("organization_id", organizationId).eq("status", "finished"),
    );
    const running = await client
      .from("events")
      .select("id, name, member_count, quorum_percentage, quorum_plus_one")
      .eq("organization_id", organizationId)
      .eq("status", "running")
      .limit(1);
    if (running.error) throw new RequestFailed(running.error);
    let runningEvent: RunningEventFigures | null = null;
    const event = (running.data?.[0] ?? null) as
      (QuorumSettings & { id: string; name: string }) | null;
    if (event) {
      const present = await exactCount(
        count("checkins").eq("event_id", event.id).eq("is_present", true),
      );
      runningEvent = { name: event.name, present, required: requiredCount(event) };
    }
    const pendingCount = await exactCount(
      count("members")
        .eq("organization_id", organizationId)
        .eq("is_confirmed", false)
        .eq("is_active", true),
    );
    return {
      ok: true,
      value: { memberCount, eventCount, finishedEventCount, pendingCount, runningEvent },
    };
  } catch (error) {
    return { ok: false, error: error instanceof RequestFailed ? error.failure : error };
  }
}

// Every id goes into the request's address; long lists are split so that the address
// stays well below what HTTP servers accept (a few kilobytes), a few parts at a time.
export const MEMBER_IDS_PER_REQUEST = 100;
const PARTS_AT_ONCE = 4;

function chunks<T>(items: readonly T[], size: number): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

/** Members the ranking takes into account with all their check-in rows, or null on failure. */
export async function loadRankingRows(
  client: BackendClient,
  organizationId: string,
): Promise<{ members: RankedMemberRow[]; checkins: CheckinRef[] } | null> {
  const { data, error } = await client
    .from("members")
    .select("id, first_name, last_name, member_categories(name)")
    .eq("organization_id", organizationId)
    .eq("is_active", true)
    .eq("is_confirmed", true);
  if (error || !data || data.length === 0) return null;
  const members = data as unknown as RankedMemberRow[];
  const parts = chunks(
    members.map((m) => m.id),
    MEMBER_IDS_PER_REQUEST,
  );
  const checkins: CheckinRef[] = [];
  for (let i = 0; i < parts.length; i += PARTS_AT_ONCE) {
    const answers = await Promise.all(
      parts
        .slice(i, i + PARTS_AT_ONCE)
        .map((ids) => client.from("checkins").select("member_id, event_id").in("member_id", ids)),
    );
    if (answers.some((answer) => answer.error || !answer.data)) return null;
    for (const answer of answers) checkins.push(...(answer.data as CheckinRef[]));
  }
  return { members, checkins };
}
