// What the door says about its card reader: active only while the reader check answers.
import { NO_HOST_MESSAGE, type CardResult } from "../host";

export type ReaderState =
  { kind: "unknown" } | { kind: "present" } | { kind: "absent"; message: string };

export const READER_UNKNOWN: ReaderState = { kind: "unknown" };

export interface ReaderStateLine {
  tone: "active" | "warning";
  text: string;
  detail?: string;
}

/** The reader state from the answer of the reader check, or from its failure. */
export function readerStateFrom(answer: CardResult | null, failure?: unknown): ReaderState {
  if (answer?.success === true) return { kind: "present" };
  const message =
    answer?.message ||
    (failure instanceof Error && failure.message) ||
    (typeof failure === "string" && failure) ||
    NO_HOST_MESSAGE;
  return { kind: "absent", message };
}

/** The state line of the door, or null while there is nothing sure to say. */
export function readerStateLine(
  reader: ReaderState,
  listenerActive: boolean,
): ReaderStateLine | null {
  if (reader.kind === "absent") {
    return { tone: "warning", text: "⚠️ Kein Kartenleser", detail: reader.message };
  }
  if (reader.kind === "present" && listenerActive) return { tone: "active", text: "📡 NFC aktiv" };
  return null;
}
