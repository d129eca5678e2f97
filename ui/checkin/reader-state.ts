// What the door says about its card reader: active only while the reader check answers.
// The host names the kind of each failure; the door turns it into a German line that tells
// the operator what to do.
import { NO_HOST_MESSAGE, type CardResult } from "../host";

/** Why no reader answers, as far as the host's answer tells. */
export type ReaderProblem = "no_reader" | "service_down" | "reader_fault" | "no_host" | "not_ready";

export type ReaderState =
  { kind: "unknown" } | { kind: "present" } | { kind: "absent"; problem: ReaderProblem };

export const READER_UNKNOWN: ReaderState = { kind: "unknown" };

export interface ReaderStateLine {
  tone: "active" | "warning";
  text: string;
  detail?: string;
}

const WARNINGS: Record<ReaderProblem, { text: string; detail: string }> = {
  no_reader: {
    text: "⚠️ Kein Kartenleser angeschlossen.",
    detail: "Kartenleser anschließen – er wird dann von selbst erkannt.",
  },
  service_down: {
    text: "⚠️ Kartendienst läuft nicht",
    detail:
      "Kartenleser anschließen und Kartendienst starten (Linux: pcscd, Windows: Dienst „Smartcard“).",
  },
  reader_fault: {
    text: "⚠️ Kartenleser antwortet nicht",
    detail: "Kartenleser abziehen und wieder anschließen.",
  },
  no_host: {
    text: "⚠️ Kein Kartenleser in diesem Fenster",
    detail: "Karten liest nur das Tessaro-Programm; hier bitte von Hand einchecken.",
  },
  not_ready: {
    text: "⚠️ Kartenleser nicht bereit",
    detail: "Kartenleser abziehen und wieder anschließen; hilft das nicht, Tessaro neu starten.",
  },
};

function problemOf(answer: CardResult): ReaderProblem {
  // The page's own stand-in, where no host carries a reader.
  if (answer.message === NO_HOST_MESSAGE) return "no_host";
  switch (answer.failure) {
    case "no_reader":
      return "no_reader";
    case "service_unavailable":
      return "service_down";
    case "reader_error":
      return "reader_fault";
    default:
      return "not_ready";
  }
}

/** The reader state from the answer of the reader check, or from its failure. */
export function readerStateFrom(answer: CardResult | null, failure?: unknown): ReaderState {
  if (answer?.success === true) return { kind: "present" };
  if (answer) return { kind: "absent", problem: problemOf(answer) };
  // A check that could not even be asked: no host, or the host refused the command.
  return { kind: "absent", problem: failure === undefined ? "no_host" : "not_ready" };
}

/** The state line of the door, or null while there is nothing sure to say. */
export function readerStateLine(
  reader: ReaderState,
  listenerActive: boolean,
): ReaderStateLine | null {
  if (reader.kind === "absent") return { tone: "warning", ...WARNINGS[reader.problem] };
  if (reader.kind === "present" && listenerActive) return { tone: "active", text: "📡 NFC aktiv" };
  return null;
}
