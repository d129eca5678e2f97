// What the entry screen hands to the session screen through the window's session storage.
// The hand-over record never holds the access codes; the door key travels under its own
// entry, only so that the kiosk client can prove door access again after a reload. The
// check-in ID and PIN are kept nowhere.
import { checkinEventFrom, type CheckinEvent, type KioskAccess } from "./types";

export const HANDOVER_KEY = "checkin_event";
export const ACCESS_KEY = "checkin_access";

function read(storage: Storage, key: string): unknown {
  const text = storage.getItem(key);
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

const isText = (value: unknown): value is string => typeof value === "string" && value !== "";

export function writeHandover(
  event: CheckinEvent,
  access: KioskAccess,
  storage: Storage = sessionStorage,
): void {
  const { id, name, member_count, quorum_percentage, quorum_plus_one } = event;
  storage.setItem(
    HANDOVER_KEY,
    JSON.stringify({ id, name, member_count, quorum_percentage, quorum_plus_one }),
  );
  storage.setItem(ACCESS_KEY, JSON.stringify(access));
}

/** The event and its door access for the session route, or null when the kiosk must go to the entry. */
export function readHandover(
  eventId: string | undefined,
  storage: Storage = sessionStorage,
): { event: CheckinEvent; access: KioskAccess } | null {
  const event = read(storage, HANDOVER_KEY) as Partial<CheckinEvent> | null;
  if (!event || typeof event !== "object" || !isText(event.id) || event.id !== eventId) return null;
  const access = read(storage, ACCESS_KEY) as Partial<KioskAccess> | null;
  if (
    !access ||
    typeof access !== "object" ||
    access.eventId !== event.id ||
    !isText(access.doorKey)
  ) {
    return null;
  }
  return {
    event: checkinEventFrom({ ...event, id: event.id }),
    access: { eventId: access.eventId, doorKey: access.doorKey },
  };
}

export function forgetHandover(storage: Storage = sessionStorage): void {
  storage.removeItem(HANDOVER_KEY);
  storage.removeItem(ACCESS_KEY);
}
