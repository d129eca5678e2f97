// Door movements made offline and sent later: the office sees them marked in the event
// dialog and in the printed report. Their times are the door's, so the presence curve
// already places them where they happened.
import type { BackendClient } from "../backend/client";
import { rows, settle, type Result } from "../backend/result";
import { escapeHtml } from "../shared/escape-html";
import { countOf } from "../shared/plural";

export interface LateMovement {
  at: string;
  sent_at: string;
  direction: "in" | "out";
  member_number: string | null;
  first_name: string;
  last_name: string;
  source: "card" | "hand" | "office";
  device_name: string | null;
  effect: "applied" | "unchanged";
}

export const LATE_TITLE = "Nachträglich übertragene Einlass-Buchungen";

export function loadLateMovements(
  client: BackendClient,
  eventId: string,
): Promise<Result<LateMovement[]>> {
  return settle(
    client
      .from("checkin_ledger")
      .select("at,sent_at,direction,member_number,first_name,last_name,source,device_name,effect")
      .eq("event_id", eventId)
      .not("movement_id", "is", null)
      .order("at", { ascending: true })
      .order("id", { ascending: true }),
    // only rows of this shape; an answer of another kind shows nothing rather than breaking the dialog
    (answer) => {
      const list: unknown = rows(answer);
      return Array.isArray(list)
        ? (list as LateMovement[]).filter((m) => typeof m?.at === "string")
        : [];
    },
    "Die nachträglich übertragenen Buchungen konnten nicht geladen werden.",
  );
}

const berlin = new Intl.DateTimeFormat("de-DE", {
  timeZone: "Europe/Berlin",
  day: "2-digit",
  month: "2-digit",
  hour: "2-digit",
  minute: "2-digit",
  second: "2-digit",
});

export const timeOf = (iso: string) => berlin.format(new Date(iso));

/** "Check-in", "Check-out", with what it did when the member already was in (or out). */
export function movementText(m: LateMovement): string {
  const what = m.direction === "in" ? "Check-in" : "Check-out";
  if (m.effect === "applied") return what;
  return `${what} – ohne Wirkung, war schon ${m.direction === "in" ? "anwesend" : "gegangen"}`;
}

export function lateSummary(movements: readonly LateMovement[]): string {
  const doors = new Set(movements.map((m) => m.device_name ?? "Einlass"));
  return `${countOf(movements.length, "Buchung wurde", "Buchungen wurden")} am Einlass offline erfasst und nachträglich übertragen (${countOf(doors.size, "Einlass", "Einlässe")}); ihre Zeiten sind die des Einlasses.`;
}

/** The report's section; nothing when every movement reached the server at once. */
export function lateMovementsReportHtml(movements: readonly LateMovement[]): string {
  if (movements.length === 0) return "";
  const lines = movements
    .map(
      (m) =>
        `<tr><td>${escapeHtml(timeOf(m.at))}</td>` +
        `<td class="member">${escapeHtml(`${m.last_name}, ${m.first_name}`)}</td>` +
        `<td>${escapeHtml(m.member_number ?? "")}</td>` +
        `<td>${escapeHtml(movementText(m))}</td>` +
        `<td>${escapeHtml(m.device_name ?? "")}</td>` +
        `<td>${escapeHtml(timeOf(m.sent_at))}</td></tr>`,
    )
    .join("");
  return (
    `<section class="section late-movements"><h2>${LATE_TITLE} (${movements.length})</h2>` +
    `<p class="presence-note">${escapeHtml(lateSummary(movements))}</p>` +
    `<table><thead><tr><th>Zeit am Einlass</th><th>Name</th><th>Nr.</th><th>Buchung</th>` +
    `<th>Einlass</th><th>Übertragen</th></tr></thead><tbody>${lines}</tbody></table></section>`
  );
}
