// Attendance ranking: distinct events per member, most first.

export interface RankedMemberRow {
  id: string;
  first_name: string;
  last_name: string;
  member_categories: { name: string } | null;
}

export interface CheckinRef {
  member_id: string;
  event_id: string;
}

export interface RankingEntry {
  id: string;
  first_name: string;
  last_name: string;
  category_name: string;
  attendance_count: number;
}

export const RANKING_SIZE = 10;
export const NO_CATEGORY = "—";

/**
 * Only rows of the given members count, each event once per member whatever its presence.
 * Ties keep the order in which each member's first row arrived.
 */
export function buildRanking(
  members: readonly RankedMemberRow[],
  checkins: readonly CheckinRef[],
  size = RANKING_SIZE,
): RankingEntry[] {
  const byId = new Map(members.map((member) => [member.id, member]));
  const events = new Map<string, Set<string>>();
  for (const row of checkins) {
    if (!byId.has(row.member_id)) continue;
    let set = events.get(row.member_id);
    if (!set) {
      set = new Set();
      events.set(row.member_id, set);
    }
    set.add(row.event_id);
  }
  const entries = [...events].map(([id, set]) => {
    const member = byId.get(id)!;
    return {
      id,
      first_name: member.first_name,
      last_name: member.last_name,
      category_name: member.member_categories?.name ?? NO_CATEGORY,
      attendance_count: set.size,
    };
  });
  // Array.prototype.sort is stable.
  return entries.sort((a, b) => b.attendance_count - a.attendance_count).slice(0, size);
}

/** Filled part of a ranking bar, relative to the leader. */
export function barPercent(count: number, leaderCount: number): number {
  return leaderCount > 0 ? (count / leaderCount) * 100 : 0;
}
