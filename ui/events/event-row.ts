// Rows of `events` as the events screen reads them.
import type { EventStatus, Row } from "../backend/database";

export type { EventStatus };

export type EventRow = Omit<Row<"events">, "created_at">;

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
