// Berlin wall times, as meetings are stored, turned into instants.
import { parseWallTime } from "./dates";

const MINUTE_MS = 60_000;

const offsetFormat = new Intl.DateTimeFormat("en-US", {
  timeZone: "Europe/Berlin",
  timeZoneName: "longOffset",
});

/** Minutes Berlin is ahead of UTC at an instant (60 in winter, 120 in summer). */
function berlinOffsetMinutes(instant: number): number {
  const name = offsetFormat.formatToParts(instant).find((p) => p.type === "timeZoneName")?.value;
  const m = /GMT([+-])(\d{2}):?(\d{2})?/.exec(name ?? "");
  if (!m) return 0;
  const minutes = Number(m[2]) * 60 + Number(m[3] ?? 0);
  return m[1] === "-" ? -minutes : minutes;
}

/** The instant of a Berlin wall time such as a stored meeting date; null when unreadable. */
export function berlinInstant(wallTime: string): Date | null {
  const t = parseWallTime(wallTime);
  if (!t) return null;
  const asUtc = Date.UTC(t.year, t.month - 1, t.day, t.hour, t.minute, t.second);
  // The offset at the guessed instant settles the offset at the real one, also on the
  // days the clocks change.
  const guess = asUtc - berlinOffsetMinutes(asUtc) * MINUTE_MS;
  return new Date(asUtc - berlinOffsetMinutes(guess) * MINUTE_MS);
}
