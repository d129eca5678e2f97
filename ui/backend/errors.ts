// German texts for backend and sign-in failures. Substring tests are case-sensitive and
// run in the listed order, so a message naming both "policy" and "network" is a
// connection problem.

export const NO_CONNECTION_MESSAGE =
  "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.";
export const NO_PERMISSION_MESSAGE = "Keine Berechtigung für diese Aktion.";
export const UNKNOWN_ERROR_MESSAGE = "Ein unbekannter Fehler ist aufgetreten.";

function messageOf(error: unknown): string | null {
  if (typeof error !== "object" || error === null) return null;
  const message = (error as { message?: unknown }).message;
  return typeof message === "string" && message !== "" ? message : null;
}

/** The message a screen shows for a failed backend request. */
export function translateBackendError(
  error: unknown,
  fallback: string = UNKNOWN_ERROR_MESSAGE,
): string {
  const message = messageOf(error);
  if (message === null) return fallback;
  if (message.includes("fetch") || message.includes("network")) return NO_CONNECTION_MESSAGE;
  if (
    message.includes("permission") ||
    message.includes("policy") ||
    message.includes("violates")
  ) {
    return NO_PERMISSION_MESSAGE;
  }
  return message;
}

/** True when a request got no answer at all (the web view says "Failed to fetch"). */
export function isConnectionFailure(error: unknown): boolean {
  return messageOf(error)?.includes("fetch") ?? false;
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

/** The message the sign-in screen shows for a failed sign-in or sign-up. */
export function translateSignInError(message: string | null | undefined): string {
  const text = message ?? "";
  for (const [fragment, shown] of SIGN_IN_MESSAGES) {
    if (text.includes(fragment)) return shown;
  }
  return SIGN_IN_FALLBACK_MESSAGE;
}
