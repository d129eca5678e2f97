import { lastChangedLine } from "./organization-changes";

/** The dialogs' line naming who last changed the row and when. */
export function LastChanged({
  row,
}: {
  row: { updated_at?: string | null; updated_by_name?: string | null };
}) {
  const line = lastChangedLine(row);
  return line ? (
    <p
      className="page-subtitle"
      data-testid="last-changed"
      style={{ fontSize: 13, margin: "4px 0 8px" }}
    >
      {line}
    </p>
  ) : null;
}
