import { memo, useRef } from "react";
import type { MemberRow } from "./member-types";
import { useRowWindow } from "./use-row-window";

export const MEMBER_ROW_HEIGHT = 52;

interface Actions {
  onEdit: (member: MemberRow) => void;
  onWriteCard: (member: MemberRow) => void;
  onDelete: (member: MemberRow) => void;
}

const Dash = () => <span className="dash">–</span>;

const MemberLine = memo(function MemberLine({
  member,
  onEdit,
  onWriteCard,
  onDelete,
}: { member: MemberRow } & Actions) {
  const category = member.member_categories;
  return (
    <tr>
      <td title={`${member.last_name}, ${member.first_name}`}>
        <span className="name-cell">
          <span className="member-name">
            {member.last_name}, {member.first_name}
          </span>
          {!member.is_confirmed && <span className="badge-provisional">VORLÄUFIG</span>}
        </span>
      </td>
      <td>
        {category ? (
          <span className="with-dot">
            <span className="color-dot" style={{ background: category.color }} />
            <span>{category.name}</span>
          </span>
        ) : (
          <Dash />
        )}
      </td>
      <td title={member.email ?? undefined}>{member.email || <Dash />}</td>
      <td className="mono">{member.member_number || <Dash />}</td>
      <td>
        {member.is_active ? (
          <span className="pill pill--active">Aktiv</span>
        ) : (
          <span className="pill pill--inactive">Inaktiv</span>
        )}
      </td>
      <td className="align-right">
        <span className="row-actions">
          <button type="button" className="link-button" onClick={() => onEdit(member)}>
            ✏️ Bearbeiten
          </button>
          {member.member_number && (
            <button
              type="button"
              className="link-button link-button--card"
              onClick={() => onWriteCard(member)}
            >
              📡 Karte Beschreiben
            </button>
          )}
          <button
            type="button"
            className="link-button link-button--danger"
            onClick={() => onDelete(member)}
          >
            Löschen
          </button>
        </span>
      </td>
    </tr>
  );
});

/**
 * The member register; only the rows near the visible part are in the page. While only the
 * first members are there (`complete` false) the table says it does not know its length.
 */
export function MemberTable({
  members,
  complete,
  ...actions
}: { members: readonly MemberRow[]; complete: boolean } & Actions) {
  const body = useRef<HTMLTableSectionElement>(null);
  const { start, end } = useRowWindow(body, members, MEMBER_ROW_HEIGHT);
  const above = start * MEMBER_ROW_HEIGHT;
  const below = (members.length - end) * MEMBER_ROW_HEIGHT;
  return (
    <div className="data-table-frame">
      <table
        className="data-table members-table"
        aria-rowcount={complete ? members.length + 1 : -1}
      >
        <colgroup>
          <col style={{ width: "46%" }} />
          <col style={{ width: "22%" }} />
          <col style={{ width: "32%" }} />
          <col style={{ width: "72px" }} />
          <col style={{ width: "88px" }} />
          <col style={{ width: "350px" }} />
        </colgroup>
        <thead>
          <tr>
            <th>Name</th>
            <th>Kategorie</th>
            <th>E-Mail</th>
            <th>Nr.</th>
            <th>Status</th>
            <th className="align-right">Aktionen</th>
          </tr>
        </thead>
        <tbody ref={body}>
          {above > 0 && (
            <tr className="data-table__spacer" aria-hidden="true">
              <td colSpan={6} style={{ height: above }} />
            </tr>
          )}
          {/* Keyed by place: a keystroke in the search refills the rows instead of replacing them. */}
          {members.slice(start, end).map((member, i) => (
            <MemberLine key={start + i} member={member} {...actions} />
          ))}
          {below > 0 && (
            <tr className="data-table__spacer" aria-hidden="true">
              <td colSpan={6} style={{ height: below }} />
            </tr>
          )}
        </tbody>
      </table>
    </div>
  );
}
