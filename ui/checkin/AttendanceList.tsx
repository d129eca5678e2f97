import type { ReactNode } from "react";
import { attendanceOf, groupAttendance, votingMark } from "./attendance";
import type { AttendanceState, CheckinRow, MemberEntry } from "./types";

interface Props {
  members: readonly MemberEntry[];
  checkins: readonly CheckinRow[];
  search: string;
  busyMemberId: string | null;
  onSelect: (member: MemberEntry) => void;
}

export function AttendanceList({ members, checkins, search, busyMemberId, onSelect }: Props) {
  const groups = groupAttendance(members, checkins, search);
  const row = (member: MemberEntry) => (
    <MemberRow
      key={member.id}
      member={member}
      state={attendanceOf(member.id, checkins)}
      busy={member.id === busyMemberId}
      onSelect={onSelect}
    />
  );
  return (
    <div className="kiosk-list">
      {groups.checkedIn.length > 0 && (
        <Group title="Eingecheckt" tone="in" count={groups.checkedIn.length}>
          {groups.checkedIn.map(row)}
        </Group>
      )}
      {groups.checkedOut.length > 0 && (
        <Group title="Ausgecheckt" tone="out" count={groups.checkedOut.length}>
          {groups.checkedOut.map(row)}
        </Group>
      )}
      <Group title="Nicht Teilgenommen" tone="absent" count={groups.absent.length}>
        {groups.matching === 0 ? (
          <p className="kiosk-list__empty">Keine Mitglieder gefunden.</p>
        ) : (
          groups.absent.map(row)
        )}
      </Group>
    </div>
  );
}

function Group({
  title,
  tone,
  count,
  children,
}: {
  title: string;
  tone: AttendanceState;
  count: number;
  children: ReactNode;
}) {
  return (
    <section className="kiosk-group" aria-label={title} data-testid={`group-${tone}`}>
      <h2 className="kiosk-group__title">
        <span className={`kiosk-dot kiosk-dot--${tone}`} aria-hidden="true" />
        {title.toUpperCase()} ({count})
      </h2>
      <div className="kiosk-group__rows">{children}</div>
    </section>
  );
}

const MARKS: Record<AttendanceState, string> = { in: "✓", out: "↩", absent: "+" };

function MemberRow({
  member,
  state,
  busy,
  onSelect,
}: {
  member: MemberEntry;
  state: AttendanceState;
  busy: boolean;
  onSelect: (m: MemberEntry) => void;
}) {
  const mark = votingMark(member.votingRightType);
  return (
    <button
      type="button"
      className={`kiosk-row kiosk-row--${state}${busy ? " kiosk-row--busy" : ""}`}
      onClick={() => onSelect(member)}
      data-testid="member-row"
      aria-busy={busy}
    >
      <span className="kiosk-row__text">
        <span className="kiosk-row__name">
          <span data-testid="member-name">{`${member.lastName}, ${member.firstName}`}</span>
          {member.provisional && <span className="kiosk-badge">VORLÄUFIG</span>}
        </span>
        <span className="kiosk-row__details">
          <span className="kiosk-mono">#{member.memberNumber ?? ""}</span>
          {member.categoryName && <span>{member.categoryName}</span>}
          {mark === "full" && (
            <span className="kiosk-vote kiosk-vote--full">⚖️ Vollstimmrecht</span>
          )}
          {mark === "partial" && (
            <span className="kiosk-vote kiosk-vote--partial">⚖️ Teilstimmrecht</span>
          )}
        </span>
      </span>
      <span className={`kiosk-row__mark kiosk-row__mark--${state}`} aria-hidden="true">
        {MARKS[state]}
      </span>
    </button>
  );
}
