import { describe, expect, it } from "vitest";
import {
  describeBackendError,
  isConnectionFailure,
  translateBackendError,
  translateSignInError,
} from "./errors";
import { BackendUnreachableError, fetchReportingUnreachable } from "./unreachable";

const CONNECTION = "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.";
const PERMISSION = "Keine Berechtigung für diese Aktion.";
const UNKNOWN = "Ein unbekannter Fehler ist aufgetreten.";

// How a request without answer reaches the screens, engine by engine and library by library.
const postgrest = (name: string, message: string) => ({
  message: `${name}: ${message}`,
  details: `${name}: ${message}\n    at fetch`,
  hint: "",
  code: "",
});
const authRetryable = (message: string, status: number) =>
  Object.assign(new Error(message), { name: "AuthRetryableFetchError", status });

describe("connection failure classifier", () => {
  it.each<[string, unknown, boolean]>([
    ["Chromium through the data client", postgrest("TypeError", "Failed to fetch"), true],
    ["WebKit through the data client", postgrest("TypeError", "Load failed"), true],
    [
      "Firefox through the data client",
      postgrest("TypeError", "NetworkError when attempting to fetch resource."),
      true,
    ],
    ["Node through the data client", postgrest("TypeError", "fetch failed"), true],
    [
      "WebKit offline wording",
      postgrest("TypeError", "The Internet connection appears to be offline."),
      true,
    ],
    [
      "any wording once our fetch named it",
      postgrest("BackendUnreachableError", "Übertragung weg"),
      true,
    ],
    ["our own error thrown as is", new BackendUnreachableError(new TypeError("whatever")), true],
    ["Auth client without answer", authRetryable("Load failed", 0), true],
    ["Auth client, unknown wording, no answer", authRetryable("kaputt", 0), true],
    ["Auth client with a gateway error answer", authRetryable("Bad Gateway", 502), false],
    ["a raised TypeError of WebKit", new TypeError("Load failed"), true],
    ["HTTP 503 answer", { message: "Database client error", code: "PGRST001", status: 503 }, false],
    ["refusal", { message: "permission denied for table members", code: "42501" }, false],
    ["check constraint", { message: 'violates check constraint "x"', code: "23514" }, false],
    ["singular read without row", { message: "Cannot coerce", code: "PGRST116" }, false],
    ["the word network alone", { message: "network" }, false],
    ["not a record", "Failed to fetch", false],
    ["nothing", null, false],
  ])("%s → %s", (_case, error, expected) => {
    expect(isConnectionFailure(error)).toBe(expected);
  });
});

describe("backend error translation", () => {
  it.each<[string, unknown, string | undefined, string]>([
    ["no answer, Chromium", postgrest("TypeError", "Failed to fetch"), undefined, CONNECTION],
    ["no answer, WebKit", postgrest("TypeError", "Load failed"), "Fehler beim Laden", CONNECTION],
    [
      "no answer wins over a refusal word",
      { message: "TypeError: Failed to fetch (policy)" },
      undefined,
      CONNECTION,
    ],
    [
      "permission by code",
      { message: "permission denied for table members", code: "42501" },
      undefined,
      PERMISSION,
    ],
    [
      "row-level policy by code",
      { message: 'new row violates row-level security policy for table "events"', code: "42501" },
      undefined,
      PERMISSION,
    ],
    ["forbidden by status", { message: "Forbidden", status: 403 }, undefined, PERMISSION],
    [
      "English of an unknown refusal never shows",
      { message: "something odd happened", code: "XX999" },
      undefined,
      UNKNOWN,
    ],
    [
      "unknown refusal takes the screen's fallback",
      { message: "duplicate key value" },
      "Fehler beim Laden der Statistiken.",
      "Fehler beim Laden der Statistiken.",
    ],
    ["no message, default fallback", {}, undefined, UNKNOWN],
    ["not a record", "Failed to fetch", undefined, UNKNOWN],
    ["null", null, undefined, UNKNOWN],
    ["given fallback", undefined, "Fehler beim Laden", "Fehler beim Laden"],
  ])("%s", (_, error, fallback, expected) => {
    expect(translateBackendError(error, fallback)).toBe(expected);
  });

  it("names the field a refusal concerns", () => {
    expect(
      describeBackendError({
        message:
          'new row for relation "members" violates check constraint "members_last_name_check"',
        code: "23514",
      }),
    ).toEqual({ text: "Bitte gib einen Nachnamen ein.", field: "last_name" });
  });
});

describe("the client's fetch", () => {
  it.each<[string, Error]>([
    ["Chromium", new TypeError("Failed to fetch")],
    ["WebKit", new TypeError("Load failed")],
    ["an engine not known yet", new TypeError("Verbindung abgelehnt")],
  ])("turns %s's rejection into one kind", async (_engine, rejection) => {
    const original = globalThis.fetch;
    globalThis.fetch = () => Promise.reject(rejection);
    try {
      const thrown = await fetchReportingUnreachable("http://127.0.0.1:9/rest/v1/events").catch(
        (error: unknown) => error,
      );
      expect(thrown).toBeInstanceOf(BackendUnreachableError);
      expect(isConnectionFailure(thrown)).toBe(true);
    } finally {
      globalThis.fetch = original;
    }
  });

  it("leaves a cancelled request a cancellation", async () => {
    const original = globalThis.fetch;
    const abort = new DOMException("The operation was aborted.", "AbortError");
    globalThis.fetch = () => Promise.reject(abort);
    try {
      await expect(fetchReportingUnreachable("http://127.0.0.1:9/")).rejects.toBe(abort);
    } finally {
      globalThis.fetch = original;
    }
  });
});

describe("sign-in error translation", () => {
  it.each<[string | null | undefined, string]>([
    ["Invalid login credentials", "E-Mail oder Passwort ist falsch."],
    ["Email not confirmed", "E-Mail-Adresse wurde noch nicht bestätigt."],
    ["User already registered", "Diese E-Mail-Adresse ist bereits registriert."],
    [
      "Password should be at least 6 characters.",
      "Das Passwort muss mindestens 6 Zeichen lang sein.",
    ],
    ["Unable to validate email address: invalid format", "Ungültige E-Mail-Adresse."],
    ["Email rate limit exceeded", "Zu viele Versuche. Bitte warte einen Moment."],
    ["Request rate limit reached", "Zu viele Versuche. Bitte warte einen Moment."],
    [
      "For security purposes, you can only request this after 540 seconds.",
      "Zu viele Versuche. Bitte warte 9 Minuten.",
    ],
    [
      "For security purposes, you can only request this after 299 seconds.",
      "Zu viele Versuche. Bitte warte 5 Minuten.",
    ],
    [
      "For security purposes, you can only request this after 61 seconds.",
      "Zu viele Versuche. Bitte warte 2 Minuten.",
    ],
    [
      "For security purposes, you can only request this after 60 seconds.",
      "Zu viele Versuche. Bitte warte 1 Minute.",
    ],
    [
      "For security purposes, you can only request this after 1 second.",
      "Zu viele Versuche. Bitte warte 1 Minute.",
    ],
    [
      "For security purposes, you can only request this after 0 seconds.",
      "Zu viele Versuche. Bitte warte 1 Minute.",
    ],
    ["Network is unreachable", "Netzwerkfehler. Bitte Verbindung prüfen."],
    ["Failed to fetch", CONNECTION],
    ["Load failed", CONNECTION],
    ["NetworkError when attempting to fetch resource.", CONNECTION],
    ["Invalid login credentials (Network)", "E-Mail oder Passwort ist falsch."],
    ["invalid login credentials", "Ein Fehler ist aufgetreten. Bitte versuche es erneut."],
    ["network down", "Ein Fehler ist aufgetreten. Bitte versuche es erneut."],
    ["", "Ein Fehler ist aufgetreten. Bitte versuche es erneut."],
    [undefined, "Ein Fehler ist aufgetreten. Bitte versuche es erneut."],
  ])("%j", (message, expected) => {
    expect(translateSignInError(message)).toBe(expected);
  });
});
