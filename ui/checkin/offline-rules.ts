// The door's rules while it cannot reach the server: its clock against the server's, the
// state it shows from the last known check-ins plus its waiting movements, the order it sends
// them in, and what it tells the volunteer. Plain functions; the screen holds the state.
import type { DoorMovement, JournalLine } from "../host";
import { csvCell } from "../shared/csv-cell";
import { countOf } from "../shared/plural";
import type { CheckinRow, MemberEntry } from "./types";

/** How many movements one request sends; the server takes at most 500. */
export const SYNC_BATCH = 200;

/**
 * The door's clock minus the server's, in milliseconds, from one request: the server's
 * answer is taken as the middle of the time the request took.
 */
export function clockOffset(sentMs: number, receivedMs: number, serverTime: string): number {
  const server = Date.parse(serverTime);
  if (Number.isNaN(server)) return 0;
  return Math.round((sentMs + receivedMs) / 2 - server);
}

/** The server's time of a moment on the door's clock, as the journal keeps it. */
export function doorTime(doorMs: number, offsetMs: number): string {
  return new Date(doorMs - offsetMs).toISOString();
}

/** A movement of the journal as the page hands it over again. */
export function movementOf(line: JournalLine): DoorMovement {
  return {
    id: line.id,
    memberNumber: line.member_number,
    direction: line.direction,
    at: line.at,
    source: line.source,
    door: line.door,
  };
}

/**
 * The check-in rows as the door sees them offline: the last rows it loaded, with its waiting
 * movements applied in time order. A movement of a member the door does not know changes
 * nothing; the server will refuse it too.
 */
export function localCheckins(
  loaded: readonly CheckinRow[],
  waiting: readonly DoorMovement[],
  members: readonly MemberEntry[],
  eventId: string,
): CheckinRow[] {
  const byNumber = new Map(members.map((m) => [m.memberNumber, m]));
  const rows = new Map(loaded.map((row) => [row.member_id, { ...row }]));
  for (const movement of inTimeOrder(waiting)) {
    const member = byNumber.get(movement.memberNumber);
    if (!member) continue;
    const row = rows.get(member.id);
    if (movement.direction === "in") {
      rows.set(member.id, {
        event_id: eventId,
        member_id: member.id,
        is_present: true,
        checked_in_at: row?.is_present ? row.checked_in_at : movement.at,
        checked_out_at: null,
        counts_for_quorum: row?.is_present
          ? row.counts_for_quorum
          : member.votingRightType !== "none",
      });
    } else if (row) {
      rows.set(member.id, { ...row, is_present: false, checked_out_at: movement.at });
    }
  }
  return [...rows.values()];
}

/** The direction a toggle of this member means at the door right now. */
export function nextDirection(rows: readonly CheckinRow[], memberId: string): "in" | "out" {
  return rows.some((row) => row.member_id === memberId && row.is_present) ? "out" : "in";
}

/** Oldest first; movements of the same moment keep the order they were made in. */
export function inTimeOrder<T extends Pick<DoorMovement, "at">>(movements: readonly T[]): T[] {
  return movements
    .map((movement, index) => ({ movement, index, at: Date.parse(movement.at) }))
    .sort((a, b) => a.at - b.at || a.index - b.index)
    .map(({ movement }) => movement);
}

/** The waiting movements in the requests that send them, oldest first. */
export function syncBatches<T extends Pick<DoorMovement, "at">>(
  movements: readonly T[],
  size = SYNC_BATCH,
): T[][] {
  const ordered = inTimeOrder(movements);
  const batches: T[][] = [];
  for (let start = 0; start < ordered.length; start += size) {
    batches.push(ordered.slice(start, start + size));
  }
  return batches;
}

export type RefusalReason =
  | "event_finished"
  | "door_closed"
  | "member_not_found"
  | "member_inactive"
  | "before_opening"
  | "in_future"
  | "invalid";

/** A movement the server did not take, kept in the journal. */
export interface RefusedMovement {
  movement: DoorMovement;
  reason: RefusalReason;
}

/** What one sending request achieved: the ids the journal may drop, and the refusals. */
export interface SyncOutcome {
  done: string[];
  refused: RefusedMovement[];
}

const REFUSALS: readonly RefusalReason[] = [
  "event_finished",
  "door_closed",
  "member_not_found",
  "member_inactive",
  "before_opening",
  "in_future",
  "invalid",
];

const refusalOf = (reason: unknown): RefusalReason =>
  REFUSALS.includes(reason as RefusalReason) ? (reason as RefusalReason) : "invalid";

/**
 * Reads the server's answer to one batch. A movement the answer does not name stays
 * waiting, so an answer cut short loses nothing; it is sent again with the next batch.
 */
export function syncOutcome(batch: readonly DoorMovement[], answer: unknown): SyncOutcome {
  const record = (answer ?? {}) as { error?: unknown; results?: unknown };
  // The whole call was refused: every movement stays in the journal, and the door says why.
  if (typeof record.error === "string") {
    const reason: RefusalReason =
      record.error === "event_finished"
        ? "event_finished"
        : record.error === "event_not_found"
          ? "door_closed"
          : "invalid";
    return { done: [], refused: batch.map((movement) => ({ movement, reason })) };
  }
  const byId = new Map(batch.map((movement) => [movement.id, movement]));
  const outcome: SyncOutcome = { done: [], refused: [] };
  const results = Array.isArray(record.results) ? (record.results as unknown[]) : [];
  for (const result of results) {
    const { id, status, reason } = (result ?? {}) as Record<string, unknown>;
    const movement = typeof id === "string" ? byId.get(id) : undefined;
    if (!movement) continue;
    if (status === "applied" || status === "unchanged" || status === "duplicate") {
      outcome.done.push(movement.id);
    } else if (status === "refused") {
      outcome.refused.push({ movement, reason: refusalOf(reason) });
    }
  }
  return outcome;
}

const REFUSAL_TEXT: Record<RefusalReason, string> = {
  event_finished: "die Veranstaltung wurde beendet.",
  door_closed: "der Server kennt diesen Einlass nicht mehr; melde ihn ab und öffne ihn neu.",
  member_not_found: "das Mitglied ist nicht (mehr) im Register.",
  member_inactive: "das Mitglied ist inaktiv.",
  before_opening: "die Zeit liegt vor der Öffnung des Einlasses.",
  in_future: "die Uhr dieses Rechners geht vor.",
  invalid: "die Buchung ist unvollständig.",
};

/** The strip while the door works offline. */
export function offlineText(waiting: number): string {
  return `Offline – Buchungen werden gespeichert und übertragen, sobald die Verbindung zurück ist (${waiting} wartend)`;
}

/** The strip while the journal is sent. */
export function sendingText(left: number): string {
  return `Verbindung zurück – ${countOf(left, "Buchung wird", "Buchungen werden")} übertragen …`;
}

/** The strip a door session shows when an earlier one left movements behind. */
export function leftBehindText(waiting: number): string {
  return `${countOf(waiting, "Buchung", "Buchungen")} dieses Einlasses von vorhin ${
    waiting === 1 ? "wurde" : "wurden"
  } noch nicht übertragen.`;
}

/** One line per reason, e.g. "3 Buchungen konnten nicht übertragen werden: …". */
export function refusedTexts(refused: readonly RefusedMovement[]): string[] {
  const counts = new Map<RefusalReason, number>();
  for (const { reason } of refused) counts.set(reason, (counts.get(reason) ?? 0) + 1);
  return REFUSALS.filter((reason) => counts.has(reason)).map((reason) => {
    const n = counts.get(reason) ?? 0;
    return `${countOf(n, "Buchung konnte", "Buchungen konnten")} nicht übertragen werden: ${REFUSAL_TEXT[reason]}`;
  });
}

export function damagedText(damaged: number): string {
  return `${countOf(damaged, "beschädigte Zeile", "beschädigte Zeilen")} im Journal (Stromausfall beim Schreiben) ${
    damaged === 1 ? "wurde" : "wurden"
  } übersprungen und beiseitegelegt; alle anderen Buchungen werden übertragen.`;
}

/** The refused movements as a CSV file for the office (semicolons, as the attendance list). */
export function refusedCsv(
  refused: readonly RefusedMovement[],
  members: readonly MemberEntry[],
): string {
  const byNumber = new Map(members.map((m) => [m.memberNumber, m]));
  const header = [
    "Zeit (UTC)",
    "Mitgliedsnummer",
    "Vorname",
    "Nachname",
    "Richtung",
    "Quelle",
    "Einlass",
    "Grund",
    "Buchungs-ID",
  ];
  const lines = inTimeOrder(refused.map((r) => ({ ...r, at: r.movement.at }))).map(
    ({ movement, reason }) => {
      const member = byNumber.get(movement.memberNumber);
      return [
        movement.at,
        movement.memberNumber,
        member?.firstName ?? "",
        member?.lastName ?? "",
        movement.direction === "in" ? "Check-in" : "Check-out",
        movement.source === "card" ? "Karte" : "Hand",
        movement.door,
        REFUSAL_TEXT[reason],
        movement.id,
      ];
    },
  );
  return [header, ...lines].map((cells) => cells.map(csvCell).join(";")).join("\r\n") + "\r\n";
}

/** The door's name in the minutes: one per computer, kept in its local storage. */
export function doorName(storage: Storage, random: () => string): string {
  const key = "tessaro-door-name";
  const known = storage.getItem(key);
  if (known) return known;
  const name = `Einlass ${random().slice(0, 4).toUpperCase()}`;
  storage.setItem(key, name);
  return name;
}
