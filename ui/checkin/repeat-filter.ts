// The reader may report one card several times (a card lifted and laid again at once,
// or two listener threads for a moment); a number is accepted at most once a second.

export const REPEAT_WINDOW_MS = 1000;

export interface AcceptedRead {
  memberNumber: string;
  at: number;
}

/** The new last accepted read, or null when this read is a repeat to drop. */
export function acceptRead(
  last: AcceptedRead | null,
  memberNumber: string,
  now: number,
): AcceptedRead | null {
  if (last && last.memberNumber === memberNumber && now - last.at < REPEAT_WINDOW_MS) return null;
  return { memberNumber, at: now };
}
