/** The quorum rule of a meeting: how many members must be present. */
export interface QuorumSettings {
  member_count: number;
  quorum_percentage: number;
  quorum_plus_one: boolean;
}

export function requiredCount(event: QuorumSettings): number {
  const base = Math.ceil((event.member_count * event.quorum_percentage) / 100);
  return event.quorum_plus_one ? base + 1 : base;
}

export function isQuorumReached(present: number, required: number): boolean {
  return present >= required;
}
