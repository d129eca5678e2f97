import type { CSSProperties } from "react";
import { formatMeetingDate } from "../shared/dates";
import type { EventRow } from "./event-row";
import { deletionLine, STATUS_COLORS } from "./event-list";
import { ExportControl, type ExportControlProps } from "./ExportControl";

export interface EventCardProps {
  event: EventRow;
  now: Date;
  onOpen: (event: EventRow) => void;
  /** Only for finished events. */
  exportControl?: Omit<ExportControlProps, "eventName">;
}

export function EventCard({ event, now, onOpen, exportControl }: EventCardProps) {
  const scheduled = event.delete_at !== null;
  const style = { "--status-color": STATUS_COLORS[event.status] } as CSSProperties;
  return (
    <div
      className={scheduled ? "event-card event-card--fading" : "event-card"}
      style={style}
      data-testid="event-card"
      data-event-id={event.id}
      onClick={() => onOpen(event)}
    >
      <div className="event-card__body">
        <div className="event-card__name">{event.name}</div>
        <div className="event-card__meta">
          <span>📅 {formatMeetingDate(event.event_date)}</span>
          {event.location && <span>📍 {event.location}</span>}
          <span>
            ⚖️ {event.quorum_percentage}%{event.quorum_plus_one ? " +1" : ""}
          </span>
        </div>
        {event.delete_at && (
          <div className="event-card__deletion">{deletionLine(event.delete_at, now)}</div>
        )}
      </div>
      <div className="event-card__side" onClick={(e) => e.stopPropagation()}>
        {exportControl && <ExportControl eventName={event.name} {...exportControl} />}
        <button type="button" className="event-card__details" onClick={() => onOpen(event)}>
          Details →
        </button>
      </div>
    </div>
  );
}
