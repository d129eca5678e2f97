// Rows of `events` as the events screen reads them.

export type EventStatus = "planned" | "running" | "finished";

export interface EventRow {
  id: string;
  organization_id: string;
  name: string;
  description: string | null;
  location: string | null;
  /** Berlin wall time as typed, e.g. "2026-03-22T19:00:00". */
  event_date: string;
  quorum_percentage: number;
  quorum_plus_one: boolean;
  member_count: number;
  status: EventStatus;
  is_active: boolean;
  event_code: string;
  board_id: string;
  board_pin: string;
  checkin_id: string;
  checkin_pin: string;
  finished_at: string | null;
  delete_at: string | null;
}

/** What the maintenance pass reads of each event. */
export type MaintenanceRow = Pick<
  EventRow,
  "id" | "status" | "event_date" | "finished_at" | "delete_at"
>;

/** The fields a new event is saved with besides its codes. */
export type EventValues = Pick<
  EventRow,
  | "name"
  | "description"
  | "location"
  | "event_date"
  | "quorum_percentage"
  | "quorum_plus_one"
  | "member_count"
>;
