// Dates are shown the German way (22.03.2026, 18:00) in Berlin time.
//
// Meeting dates (`event_date`) are stored as the Berlin wall time the office
// typed, without an offset, so they are shown exactly as stored. Every other
// timestamp is a real instant and is converted to Berlin time.

const BERLIN = "Europe/Berlin";

const berlinParts = new Intl.DateTimeFormat("de-DE", {
  timeZone: BERLIN,
  year: "numeric",
  month: "2-digit",
  day: "2-digit",
  hour: "2-digit",
  minute: "2-digit",
  second: "2-digit",
  hourCycle: "h23",
});

interface WallTime {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
  second: number;
}

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

function show(t: WallTime): string {
  return `${pad(t.day)}.${pad(t.month)}.${pad(t.year, 4)}, ${pad(t.hour)}:${pad(t.minute)}`;
}

/** The wall time of a stored meeting date ("2026-03-22T18:00:00", any offset ignored). */
export function parseWallTime(text: string): WallTime | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?)?/.exec(text ?? "");
  if (!m) return null;
  return {
    year: Number(m[1]),
    month: Number(m[2]),
    day: Number(m[3]),
    hour: Number(m[4] ?? 0),
    minute: Number(m[5] ?? 0),
    second: Number(m[6] ?? 0),
  };
}

/** The Berlin wall time of an instant. */
export function berlinWallTime(instant: Date): WallTime {
  const parts = Object.fromEntries(
    berlinParts.formatToParts(instant).map((p) => [p.type, p.value]),
  );
  return {
    year: Number(parts.year),
    month: Number(parts.month),
    day: Number(parts.day),
    hour: Number(parts.hour),
    minute: Number(parts.minute),
    second: Number(parts.second),
  };
}

/**
 * "22.03.2026, 18:00" for a stored meeting date; "–" when there is none. A meeting entered
 * without a time is stored at midnight, and shows its day alone.
 */
export function formatMeetingDate(text: string | null | undefined): string {
  const t = text ? parseWallTime(text) : null;
  if (!t) return "–";
  return hasNoTime(t) ? show(t).slice(0, 10) : show(t);
}

const hasNoTime = (t: WallTime) => t.hour === 0 && t.minute === 0;

/** "14.03.2026, 19:05" for a timestamp, in Berlin time; "–" when there is none. */
export function formatBerlinDateTime(value: string | Date | null | undefined): string {
  if (!value) return "–";
  const instant = value instanceof Date ? value : new Date(value);
  return Number.isNaN(instant.getTime()) ? "–" : show(berlinWallTime(instant));
}

/** "14.03.2026" for a timestamp, in Berlin time. */
export function formatBerlinDate(value: string | Date | null | undefined): string {
  const full = formatBerlinDateTime(value);
  return full === "–" ? full : full.slice(0, 10);
}

/** Sortable "YYYY-MM-DDTHH:MM:SS" of a wall time, for comparing meeting dates. */
export function wallTimeKey(t: WallTime): string {
  return `${pad(t.year, 4)}-${pad(t.month)}-${pad(t.day)}T${pad(t.hour)}:${pad(t.minute)}:${pad(t.second)}`;
}

/** Whether a meeting date has come, judged by the current wall time in Berlin. */
export function isMeetingDue(eventDate: string, now: Date = new Date()): boolean {
  const t = parseWallTime(eventDate);
  return t !== null && wallTimeKey(t) <= wallTimeKey(berlinWallTime(now));
}
