import { describe, expect, it } from "vitest";
import { isConnectionFailure, translateBackendError, translateSignInError } from "./errors";

const CONNECTION = "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.";
const PERMISSION = "Keine Berechtigung für diese Aktion.";
const UNKNOWN = "Ein unbekannter Fehler ist aufgetreten.";

describe("backend error translation", () => {
  it.each<[string, unknown, string | undefined, string]>([
    [
      "no answer from the web view",
      { message: "TypeError: Failed to fetch" },
      undefined,
      CONNECTION,
    ],
    ["network word", { message: "network request failed" }, undefined, CONNECTION],
    [
      "connection test wins over permission",
      { message: "policy blocked, network down" },
      undefined,
      CONNECTION,
    ],
    ["permission", { message: "permission denied for table members" }, undefined, PERMISSION],
    [
      "row-level policy",
      { message: 'new row violates row-level security policy for table "events"' },
      undefined,
      PERMISSION,
    ],
    [
      "violates alone",
      { message: "insert violates foreign key constraint" },
      undefined,
      PERMISSION,
    ],
    [
      "tests are case-sensitive",
      { message: "Network Error: Permission" },
      undefined,
      "Network Error: Permission",
    ],
    [
      "other messages pass through",
      { message: "duplicate key value" },
      undefined,
      "duplicate key value",
    ],
    ["no message, default fallback", {}, undefined, UNKNOWN],
    ["empty message, default fallback", { message: "" }, undefined, UNKNOWN],
    ["non-text message", { message: 42 }, undefined, UNKNOWN],
    ["not a record", "Failed to fetch", undefined, UNKNOWN],
    ["null", null, undefined, UNKNOWN],
    ["given fallback", undefined, "Fehler beim Laden", "Fehler beim Laden"],
  ])("%s", (_, error, fallback, expected) => {
    expect(translateBackendError(error, fallback)).toBe(expected);
  });

  it.each<[unknown, boolean]>([
    [{ message: "TypeError: Failed to fetch" }, true],
    [{ message: "permission denied" }, false],
    [{ message: "network down" }, false],
    [null, false],
  ])("connection failure of %j is %s", (error, expected) => {
    expect(isConnectionFailure(error)).toBe(expected);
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
    ["AuthRetryableFetchError: Network request failed", "Netzwerkfehler. Bitte Verbindung prüfen."],
    ["Invalid login credentials (Network)", "E-Mail oder Passwort ist falsch."],
    ["invalid login credentials", "Ein Fehler ist aufgetreten. Bitte versuche es erneut."],
    ["network down", "Ein Fehler ist aufgetreten. Bitte versuche es erneut."],
    ["Failed to fetch", "Ein Fehler ist aufgetreten. Bitte versuche es erneut."],
    ["", "Ein Fehler ist aufgetreten. Bitte versuche es erneut."],
    [undefined, "Ein Fehler ist aufgetreten. Bitte versuche es erneut."],
  ])("%j", (message, expected) => {
    expect(translateSignInError(message)).toBe(expected);
  });
});
