// Who in the organization last changed a member, a category or an event, as the dialogs say it.
import { formatBerlinDateTime } from "../shared/dates";

/** "Zuletzt geändert von … am …", or null for a row nobody has changed through the program. */
export function lastChangedLine(row: {
  updated_at?: string | null;
  updated_by_name?: string | null;
}): string | null {
  if (!row.updated_at) return null;
  const when = formatBerlinDateTime(row.updated_at);
  return row.updated_by_name
    ? `Zuletzt geändert von ${row.updated_by_name} am ${when}`
    : `Zuletzt geändert am ${when}`;
}
