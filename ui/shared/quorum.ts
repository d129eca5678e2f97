import { countOf } from "./plural";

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

/**
 * Whether a present member of this voting right counts towards the quorum. Members without
 * a category count: an association without categories has only voting members. The server
 * applies the same rule when it notes a stay, and the screens count what it noted.
 */
export function countsForQuorum(votingRightType: string | null | undefined): boolean {
  return votingRightType !== "none";
}

/**
 * Without the number of members entitled to vote the rule has no base: such a meeting is
 * never called quorate, however many came.
 */
export function isMemberCountMissing(event: Pick<QuorumSettings, "member_count">): boolean {
  return event.member_count <= 0;
}

export function isQuorumReached(event: QuorumSettings, presentVoting: number): boolean {
  return !isMemberCountMissing(event) && presentVoting >= requiredCount(event);
}

export const MEMBER_COUNT_MISSING =
  "Die Zahl der stimmberechtigten Mitglieder fehlt. Trage sie im Event unter „Stimmberechtigte Mitglieder“ ein.";

/** Heads in the hall and, of them, those who count towards the quorum. */
export interface Presence {
  present: number;
  voting: number;
}

export interface PresenceRecord {
  is_present: boolean;
  counts_for_quorum?: boolean | null;
}

export function presenceOf(records: readonly PresenceRecord[]): Presence {
  let present = 0;
  let voting = 0;
  for (const record of records) {
    if (!record.is_present) continue;
    present++;
    // a record from a backend that does not note it yet counts like a member without category
    if (record.counts_for_quorum !== false) voting++;
  }
  return { present, voting };
}

/** "5" or "5 (davon 3 stimmberechtigt)" where not everybody present may vote. */
export function presentText({ present, voting }: Presence): string {
  return present === voting ? String(present) : `${present} (davon ${voting} stimmberechtigt)`;
}

/** "Noch 1 Mitglied bis zum Quorum", "Noch 3 Mitglieder bis zum Quorum". */
export function stillMissingText(missing: number): string {
  return `Noch ${countOf(missing, "Mitglied", "Mitglieder")} bis zum Quorum`;
}
