// Card answers as the host gives them, for tests that stand in for the host.
import type { CardFailure, CardResult } from "../host";

export const cardWritten = (chipUid: string | null, message = "OK"): CardResult => ({
  success: true,
  message,
  failure: null,
  memberNumber: null,
  chipUid,
});

export const cardFailed = (message: string, failure: CardFailure): CardResult => ({
  success: false,
  message,
  failure,
  memberNumber: null,
  chipUid: null,
});
