// Card answers as the host gives them, for tests that stand in for the host.
import type { CardFailure, CardResult } from "../host";

export const cardWritten = (chipUid: string | null, message = "OK"): CardResult => ({
  success: true,
  message,
  failure: null,
  memberNumber: null,
  chipUid,
});

/** A card command that failed with the host's kind and message (and the UID once known). */
export const cardFailed = (
  failure: CardFailure,
  message: string,
  chipUid: string | null = null,
): CardResult => ({
  success: false,
  message,
  failure,
  memberNumber: null,
  chipUid,
});
