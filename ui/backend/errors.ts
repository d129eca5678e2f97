// How a failed backend request meets the user: as "no connection" when it got no answer at
// all, recognised by kind rather than by the engine's wording, else as a German refusal.
// No English text of the database, the gateway or the web view is ever shown.
import {
  NO_CONNECTION_MESSAGE,
  NO_PERMISSION_MESSAGE,
  refusalFor,
  type Refusal,
  type RefusalFacts,
} from "./refusals";
import { UNREACHABLE_ERROR_NAME } from "./unreachable";

export { NO_CONNECTION_MESSAGE, NO_PERMISSION_MESSAGE };
export const UNKNOWN_ERROR_MESSAGE = "Ein unbekannter Fehler ist aufgetreten.";

// What engines and runtimes say when a request got no answer, for errors that did not pass
// through the client's own fetch (lower case; tested as substrings).
const ENGINE_NO_ANSWER_TEXTS = [
  "failed to fetch", // Chromium
  "load failed", // WebKit
  "networkerror when attempting to fetch resource", // Firefox
  "network request failed", // React Native, older WebKit
  "fetch failed", // Node
  "the internet connection appears to be offline", // WebKit
  "the network connection was lost", // WebKit
  "could not connect to the server", // WebKit
];

function field(error: object, name: string): unknown {
  return (error as Record<string, unknown>)[name];
}

const textOf = (value: unknown) => (typeof value === "string" ? value : "");

/** True when a request got no answer at all, whatever the engine called it. */
export function isConnectionFailure(error: unknown): boolean {
  if (typeof error !== "object" || error === null) return false;
  const name = textOf(field(error, "name"));
  const message = textOf(field(error, "message"));
  if (name === UNREACHABLE_ERROR_NAME || message.startsWith(`${UNREACHABLE_ERROR_NAME}:`)) {
    return true;
  }
  // The Auth API client reports a request without answer as retryable with status 0.
  if (name === "AuthRetryableFetchError" && field(error, "status") === 0) return true;
  const lower = message.toLowerCase();
  return ENGINE_NO_ANSWER_TEXTS.some((text) => lower.includes(text));
}

function factsOf(error: object): RefusalFacts {
  const status = field(error, "status");
  return {
    message: textOf(field(error, "message")),
    code: textOf(field(error, "code")),
    details: textOf(field(error, "details")),
    status: typeof status === "number" ? status : 0,
  };
}

/**
 * The German message for a failed request and the column it concerns, if any. Failures the
 * mapping does not know read as `fallback`.
 */
export function describeBackendError(
  error: unknown,
  fallback: string = UNKNOWN_ERROR_MESSAGE,
): Refusal {
  if (typeof error !== "object" || error === null) return { text: fallback, field: null };
  if (isConnectionFailure(error)) return { text: NO_CONNECTION_MESSAGE, field: null };
  return refusalFor(factsOf(error)) ?? { text: fallback, field: null };
}

/** The message a screen shows for a failed backend request. */
export function translateBackendError(
  error: unknown,
  fallback: string = UNKNOWN_ERROR_MESSAGE,
): string {
  return describeBackendError(error, fallback).text;
}

const SIGN_IN_MESSAGES: ReadonlyArray<readonly [fragment: string, shown: string]> = [
  ["Invalid login credentials", "E-Mail oder Passwort ist falsch."],
  ["Email not confirmed", "E-Mail-Adresse wurde noch nicht bestätigt."],
  ["User already registered", "Diese E-Mail-Adresse ist bereits registriert."],
  ["Password should be at least", "Das Passwort muss mindestens 6 Zeichen lang sein."],
  ["Unable to validate email address", "Ungültige E-Mail-Adresse."],
  ["Email rate limit exceeded", "Zu viele Versuche. Bitte warte einen Moment."],
  ["Request rate limit reached", "Zu viele Versuche. Bitte warte einen Moment."],
  ["Network", "Netzwerkfehler. Bitte Verbindung prüfen."],
];

export const SIGN_IN_FALLBACK_MESSAGE = "Ein Fehler ist aufgetreten. Bitte versuche es erneut.";

// The Auth API's wording when a caller has to wait a known time (our gateway's sign-in
// throttle, and the hosted API's own per-address limits).
const WAIT_SECONDS = /you can only request this after (\d+) seconds?/i;

/** "Zu viele Versuche. Bitte warte N Minuten.", the seconds rounded up to whole minutes. */
export function tooManyAttemptsMessage(seconds: number): string {
  const minutes = Math.max(1, Math.ceil(seconds / 60));
  return `Zu viele Versuche. Bitte warte ${minutes} ${minutes === 1 ? "Minute" : "Minuten"}.`;
}

/**
 * The message the sign-in screen shows for a failed sign-in or sign-up. A request without
 * answer reads as no connection in every engine's wording.
 */
export function translateSignInError(message: string | null | undefined): string {
  const text = message ?? "";
  if (isConnectionFailure({ message: text })) return NO_CONNECTION_MESSAGE;
  const wait = WAIT_SECONDS.exec(text);
  if (wait) return tooManyAttemptsMessage(Number(wait[1]));
  for (const [fragment, shown] of SIGN_IN_MESSAGES) {
    if (text.includes(fragment)) return shown;
  }
  return SIGN_IN_FALLBACK_MESSAGE;
}
