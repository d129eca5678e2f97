import { useDialogFocus } from "../kit/useDialogFocus";
import { attendanceOf, votingRightLabel } from "./attendance";
import type { CheckinRow, MemberEntry } from "./types";
import { ReplacementCard, type ReplacementState } from "./ReplacementCard";

interface Props {
  member: MemberEntry;
  checkins: readonly CheckinRow[];
  replacement: ReplacementState;
  onReplaceCard: () => void;
  onToggle: () => void;
  onClose: () => void;
}

const STATUS = {
  in: { text: "✓ Eingecheckt", tone: "full" },
  out: { text: "↩ Ausgecheckt", tone: "none" },
  absent: { text: "Nicht erschienen", tone: "none" },
} as const;

const ACTIONS = {
  absent: { text: "✓ Manuell einchecken", tone: "in" },
  in: { text: "↩ Manuell auschecken", tone: "out" },
  out: { text: "✓ Wieder einchecken", tone: "in" },
} as const;

export function MemberDialog({
  member,
  checkins,
  replacement,
  onReplaceCard,
  onToggle,
  onClose,
}: Props) {
  const state = attendanceOf(member.id, checkins);
  const voting = votingRightLabel(member.votingRightType);
  const status = STATUS[state];
  const action = ACTIONS[state];
  const dialog = useDialogFocus<HTMLDivElement>(onClose);
  return (
    <div className="backdrop kiosk-backdrop" data-testid="member-dialog-backdrop" onClick={onClose}>
      <div
        className="kiosk-dialog"
        ref={dialog}
        tabIndex={-1}
        role="dialog"
        aria-modal="true"
        aria-labelledby="kiosk-member-title"
        onClick={(event) => event.stopPropagation()}
      >
        <button
          type="button"
          className="kiosk-dialog__close"
          aria-label="Schließen"
          data-close
          onClick={onClose}
        >
          ✕
        </button>
        <h2 id="kiosk-member-title" className="kiosk-dialog__title">
          {member.firstName} {member.lastName}
          {member.provisional && <span className="kiosk-badge">VORLÄUFIG</span>}
        </h2>
        <p className="kiosk-mono kiosk-dialog__number">#{member.memberNumber ?? ""}</p>
        <dl className="kiosk-facts">
          {member.categoryName && (
            <div className="kiosk-facts__row">
              <dt>Kategorie</dt>
              <dd>{member.categoryName}</dd>
            </div>
          )}
          <div className="kiosk-facts__row">
            <dt>Stimmrecht</dt>
            <dd className={`kiosk-tone--${voting.tone}`}>{voting.text}</dd>
          </div>
          <div className="kiosk-facts__row">
            <dt>Status</dt>
            <dd className={`kiosk-tone--${status.tone}`}>{status.text}</dd>
          </div>
        </dl>
        <ReplacementCard state={replacement} onReplace={onReplaceCard} />
        <button
          type="button"
          className={`kiosk-button kiosk-button--wide kiosk-button--${action.tone}`}
          onClick={onToggle}
        >
          {action.text}
        </button>
      </div>
    </div>
  );
}
