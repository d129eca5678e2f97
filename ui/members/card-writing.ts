// Writing a member's number onto a card through the host, and what the overlay shows after.
import type { CardResult } from "../host";

export const UNKNOWN_CARD_ERROR = "Unbekannter Fehler";

export interface CardWriteOutcome {
  phase: "success" | "error";
  status: string;
}

function isCardResult(value: unknown): value is CardResult {
  return (
    typeof value === "object" &&
    value !== null &&
    typeof (value as CardResult).success === "boolean"
  );
}

function failureText(failure: unknown): string {
  const message =
    failure instanceof Error ? failure.message : typeof failure === "string" ? failure : "";
  return message || UNKNOWN_CARD_ERROR;
}

/**
 * Asks the host to write the number and, when the card reports a UID, stores it before
 * answering. The host's messages are shown unchanged; a call that fails without a card
 * result still ends in an error the user can close.
 */
export async function writeMemberCard(
  memberNumber: string,
  write: (memberNumber: string) => Promise<unknown>,
  storeUid: (uid: string) => Promise<void>,
): Promise<CardWriteOutcome> {
  let result: unknown;
  try {
    result = await write(memberNumber);
  } catch (failure) {
    return { phase: "error", status: failureText(failure) };
  }
  if (!isCardResult(result)) return { phase: "error", status: UNKNOWN_CARD_ERROR };
  if (!result.success) return { phase: "error", status: result.message };
  if (result.chipUid) await storeUid(result.chipUid);
  return { phase: "success", status: result.message };
}
