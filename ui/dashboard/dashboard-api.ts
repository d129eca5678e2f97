// Requests of the dashboard. The figures are exact counts, no rows are transferred.
import type { BackendClient } from "../backend/client";
import { count, failureOf, rows, settle, type BackendAnswer, type Result } from "../backend/result";
import { quorumFigures, type QuorumFigures } from "../shared/quorum-progress";
import type { CheckinRef, RankedMemberRow } from "./ranking";

export interface RunningEventFigures {
  name: string;
  figures: QuorumFigures;
}

export interface DashboardFigures {
  memberCount: number;
  eventCount: number;
  finishedEventCount: number;
  pendingCount: number;
  runningEvent: RunningEventFigures | null;
}

export const FIGURES_LOAD_FALLBACK = "Fehler beim Laden der Statistiken.";
export const RANKING_LOAD_FALLBACK = "Fehler beim Laden des Rankings.";

/** The figures, one request after another; the first failure ends the load. */
export async function loadFigures(
  client: BackendClient,
  organizationId: string,
): Promise<Result<DashboardFigures>> {
  const members = () => client.from("members").select("*", { count: "exact", head: true });
  const events = () => client.from("events").select("*", { count: "exact", head: true });
  const exact = <Q extends PromiseLike<BackendAnswer<unknown>>>(query: Q) =>
    settle(query, count, FIGURES_LOAD_FALLBACK);

  const memberCount = await exact(
    members().eq("organization_id", organizationId).eq("is_active", true).eq("is_confirmed", true),
  );
  if (!memberCount.ok) return memberCount;
  const eventCount = await exact(events().eq("organization_id", organizationId));
  if (!eventCount.ok) return eventCount;
  const finishedEventCount = await exact(
    events().eq("organization_id", organizationId).eq("status", "finished"),
  );
  if (!finishedEventCount.ok) return finishedEventCount;
  const running = await settle(
    client
      .from("events")
      .select("id, name, member_count, quorum_percentage, quorum_plus_one")
      .eq("organization_id", organizationId)
      .eq("status", "running")
      .limit(1),
    (answer) => rows(answer)[0] ?? null,
    FIGURES_LOAD_FALLBACK,
  );
  if (!running.ok) return running;
  let runningEvent: RunningEventFigures | null = null;
  const event = running.data;
  if (event) {
    const presentRows = () =>
      client
        .from("checkins")
        .select("*", { count: "exact", head: true })
        .eq("event_id", event.id)
        .eq("is_present", true);
    const present = await exact(presentRows());
    if (!present.ok) return present;
    const voting = await exact(presentRows().eq("counts_for_quorum", true));
    if (!voting.ok) return voting;
    runningEvent = {
      name: event.name,
      figures: quorumFigures(event, { present: present.data, voting: voting.data }),
    };
  }
  const pendingCount = await exact(
    members().eq("organization_id", organizationId).eq("is_confirmed", false).eq("is_active", true),
  );
  if (!pendingCount.ok) return pendingCount;
  return {
    ok: true,
    data: {
      memberCount: memberCount.data,
      eventCount: eventCount.data,
      finishedEventCount: finishedEventCount.data,
      pendingCount: pendingCount.data,
      runningEvent,
    },
  };
}

// Every id goes into the request's address; long lists are split so that the address
// stays well below what HTTP servers accept (a few kilobytes), a few parts at a time.
export const MEMBER_IDS_PER_REQUEST = 100;
const PARTS_AT_ONCE = 4;

function withSignal<Q extends { abortSignal: (signal: AbortSignal) => Q }>(
  query: Q,
  signal: AbortSignal | undefined,
): Q {
  return signal ? query.abortSignal(signal) : query;
}

function chunks<T>(items: readonly T[], size: number): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

/**
 * Members the ranking takes into account with all their check-in rows; null when the
 * organization has no such member. Once `signal` is aborted (the dashboard was left) no
 * further part is asked for and those under way are cancelled: a large register's parts
 * would otherwise hold the user's share of the backend while the next screen loads.
 */
export async function loadRankingRows(
  client: BackendClient,
  organizationId: string,
  signal?: AbortSignal,
): Promise<Result<{ members: RankedMemberRow[]; checkins: CheckinRef[] } | null>> {
  const loaded = await settle(
    client
      .from("members")
      .select("id, first_name, last_name, member_categories(name)")
      .eq("organization_id", organizationId)
      .eq("is_active", true)
      .eq("is_confirmed", true),
    (answer): RankedMemberRow[] => rows(answer),
    RANKING_LOAD_FALLBACK,
  );
  if (!loaded.ok) return loaded;
  const members = loaded.data;
  if (members.length === 0) return { ok: true, data: null };
  const parts = chunks(
    members.map((m) => m.id),
    MEMBER_IDS_PER_REQUEST,
  );
  const checkins: CheckinRef[] = [];
  for (let i = 0; i < parts.length; i += PARTS_AT_ONCE) {
    if (signal?.aborted) return failureOf(signal.reason, RANKING_LOAD_FALLBACK);
    const answers = await Promise.all(
      parts
        .slice(i, i + PARTS_AT_ONCE)
        .map((ids) =>
          settle(
            withSignal(client.from("checkins").select("member_id, event_id"), signal).in(
              "member_id",
              ids,
            ),
            (answer): CheckinRef[] => rows(answer),
            RANKING_LOAD_FALLBACK,
          ),
        ),
    );
    for (const answer of answers) {
      if (!answer.ok) return answer;
      checkins.push(...answer.data);
    }
  }
  return { ok: true, data: { members, checkins } };
}
