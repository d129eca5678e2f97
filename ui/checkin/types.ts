// Rows and records of the door kiosk, declared once.

export type VotingRightType = "full" | "partial" | "none";

/** The opened event, handed from the entry to the session screen (no access codes). */
export interface CheckinEvent {
  id: string;
  name: string;
  member_count: number;
  quorum_percentage: number;
  quorum_plus_one: boolean;
}

/** The event's hand-over fields from an answer or a stored record, with their types made sure. */
export function checkinEventFrom(fields: Partial<CheckinEvent> & { id: string }): CheckinEvent {
  return {
    id: fields.id,
    name: String(fields.name ?? ""),
    member_count: Number(fields.member_count ?? 0),
    quorum_percentage: Number(fields.quorum_percentage ?? 0),
    quorum_plus_one: fields.quorum_plus_one === true,
  };
}

/** What lets the kiosk client prove door access again after a reload of the window. */
export interface KioskAccess {
  eventId: string;
  doorKey: string;
}

export interface MemberEntry {
  id: string;
  memberNumber: string | null;
  firstName: string;
  lastName: string;
  categoryId: string | null;
  categoryName: string | null;
  votingRightType: string | null;
  provisional: boolean;
}

export interface CategoryRow {
  id: string;
  name: string;
  voting_right_type: string;
}

export interface CheckinRow {
  event_id: string;
  member_id: string;
  is_present: boolean;
  checked_in_at?: string | null;
  checked_out_at?: string | null;
  /** Whether this stay counts towards the quorum, noted by the server at the check-in. */
  counts_for_quorum?: boolean;
}

export type AttendanceState = "in" | "out" | "absent";

/** The answer of toggle_checkin_by_member_number. */
export interface ToggleResult {
  success?: boolean;
  first_name?: string;
  last_name?: string;
  action?: string;
  error?: string;
}
