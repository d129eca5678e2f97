// What the hall display shows of the figures: big numbers, the bar and one line about
// the latest finding. Plain text, so the projector shows nothing the server did not send.
import { berlinClock } from "../presence/presence-chart";
import { findingPresentText } from "../presence/presence-format";
import type { BoardFigures } from "./board-api";

export interface BoardView {
  name: string;
  present: number;
  /** "davon 3 stimmberechtigt" where not everybody present may vote. */
  presentNote: string | null;
  required: number;
  reached: boolean;
  /** 0 to 100; empty when nobody is required. */
  progress: number;
  state: string;
  finding: string | null;
}

export const REACHED_TEXT = "Beschlussfähig";
export const NOT_REACHED_TEXT = "Nicht beschlussfähig";
export const MEMBER_COUNT_MISSING_TEXT =
  "Beschlussfähigkeit nicht prüfbar: Die Zahl der stimmberechtigten Mitglieder fehlt.";

export function boardView(figures: BoardFigures): BoardView {
  const { name, present, required, latest_finding: finding } = figures;
  const voting = figures.present_voting ?? present;
  const missing = figures.member_count_missing === true;
  const reached = figures.reached && !missing;
  return {
    name,
    present,
    presentNote: voting === present ? null : `davon ${voting} stimmberechtigt`,
    required,
    reached,
    progress: required > 0 && !missing ? Math.min((voting / required) * 100, 100) : 0,
    state: missing ? MEMBER_COUNT_MISSING_TEXT : reached ? REACHED_TEXT : NOT_REACHED_TEXT,
    finding: finding
      ? [
          `Letzte Feststellung ${berlinClock(Date.parse(finding.found_at))} Uhr`,
          finding.label,
          `${findingPresentText(finding)} anwesend, ${finding.required} erforderlich`,
          finding.reached ? "beschlussfähig" : "nicht beschlussfähig",
        ]
          .filter((part) => part)
          .join(" · ")
      : null,
  };
}

export const BOARD_ENTRY_FAILURE = "Ungültige ID oder PIN, oder keine laufende Veranstaltung.";
export const BOARD_THROTTLED =
  "Zu viele Fehlversuche. Bitte warte eine Minute und versuche es dann erneut.";
export const BOARD_ENDED = "Die Veranstaltung läuft nicht mehr.";
export const BOARD_FAILED = "Die Anzeige konnte nicht geladen werden.";
