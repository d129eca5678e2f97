import { describe, expect, it } from "vitest";
import { refusalFor, type RefusalFacts } from "./refusals";

const facts = (partial: Partial<RefusalFacts>): RefusalFacts => ({
  message: "",
  code: "",
  details: "",
  status: 400,
  ...partial,
});
const check = (relation: string, constraint: string) =>
  facts({
    code: "23514",
    message: `new row for relation "${relation}" violates check constraint "${constraint}"`,
    details: "Failing row contains (...).",
  });

describe("German refusal per constraint", () => {
  it.each<[string, RefusalFacts, string, string | null]>([
    [
      "blank first name",
      check("members", "members_first_name_check"),
      "Bitte gib einen Vornamen ein.",
      "first_name",
    ],
    [
      "blank last name",
      check("members", "members_last_name_check"),
      "Bitte gib einen Nachnamen ein.",
      "last_name",
    ],
    [
      "duplicate member number",
      facts({
        code: "23505",
        status: 409,
        message: 'duplicate key value violates unique constraint "members_member_number_unique"',
        details: "Key (organization_id, member_number)=(…, 1001) already exists.",
      }),
      "Diese Mitgliedsnummer ist bereits vergeben. Bitte versuche es erneut.",
      "member_number",
    ],
    [
      "member number too long for a card",
      check("members", "members_member_number_check"),
      "Die Mitgliedsnummer darf höchstens 16 Zeichen lang sein.",
      "member_number",
    ],
    [
      "missing category",
      facts({
        code: "23503",
        status: 409,
        message:
          'insert or update on table "members" violates foreign key constraint "members_category_id_fkey"',
      }),
      "Die gewählte Kategorie gibt es nicht mehr. Bitte wähle eine andere.",
      "category_id",
    ],
    [
      "category of another organization (trigger)",
      facts({
        code: "23503",
        message: "Die Kategorie gehört nicht zur Organisation des Mitglieds.",
      }),
      "Die Kategorie gehört nicht zur Organisation des Mitglieds.",
      null,
    ],
    [
      "weight rule",
      check("member_categories", "member_categories_voting_weight_check"),
      "Das Stimmgewicht muss mindestens 1 sein und in Schritten von 0,5 angegeben werden.",
      "voting_weight",
    ],
    [
      "category colour",
      check("member_categories", "member_categories_color_check"),
      "Bitte wähle eine gültige Farbe.",
      "color",
    ],
    [
      "theme colour",
      check("organizations", "organizations_theme_color_check"),
      "Bitte wähle eine gültige Farbe.",
      "theme_color",
    ],
    [
      "second running event",
      facts({
        code: "23505",
        message:
          'duplicate key value violates unique constraint "events_one_running_per_organization"',
      }),
      "Es läuft bereits eine Veranstaltung. Beende sie, bevor du eine neue startest.",
      null,
    ],
    [
      "quorum out of range",
      check("events", "events_quorum_percentage_check"),
      "Das Quorum muss zwischen 1 und 100 Prozent liegen.",
      "quorum_percentage",
    ],
    [
      "negative member count",
      check("events", "events_member_count_check"),
      "Die Zahl der Stimmberechtigten darf nicht negativ sein.",
      "member_count",
    ],
  ])("%s", (_case, input, text, field) => {
    expect(refusalFor(input)).toEqual({ text, field });
  });
});

describe("German refusal per code and status", () => {
  it.each<[string, RefusalFacts, string]>([
    [
      "permission (42501)",
      facts({ code: "42501", status: 403, message: "permission denied for table members" }),
      "Keine Berechtigung für diese Aktion.",
    ],
    [
      "row-level security",
      facts({
        code: "42501",
        status: 403,
        message: 'new row violates row-level security policy for table "events"',
      }),
      "Keine Berechtigung für diese Aktion.",
    ],
    ["forbidden without code", facts({ status: 403 }), "Keine Berechtigung für diese Aktion."],
    [
      "own function's German refusal (P0001)",
      facts({
        code: "P0001",
        message: "Zu viele neue Mitglieder am Einlass: höchstens 20 in 10 Minuten.",
      }),
      "Zu viele neue Mitglieder am Einlass: höchstens 20 in 10 Minuten.",
    ],
    [
      "rate limit (HTTP 429)",
      facts({ status: 429, message: "Too Many Requests" }),
      "Zu viele Anfragen. Bitte warte einen Moment und versuche es erneut.",
    ],
    [
      "rate limit of the Auth API",
      facts({
        status: 429,
        code: "over_request_rate_limit",
        message: "Request rate limit reached",
      }),
      "Zu viele Anfragen. Bitte warte einen Moment und versuche es erneut.",
    ],
    [
      "too many concurrent requests (PGRST003)",
      facts({ status: 503, code: "PGRST003" }),
      "Zu viele Anfragen. Bitte warte einen Moment und versuche es erneut.",
    ],
    [
      "database behind the gateway gone (PGRST001)",
      facts({
        status: 503,
        code: "PGRST001",
        message: "Database client error. Retrying the connection.",
      }),
      "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.",
    ],
    [
      "expired session (PGRST303)",
      facts({ status: 401, code: "PGRST303", message: "JWT expired" }),
      "Deine Sitzung ist abgelaufen. Bitte melde dich erneut an.",
    ],
    [
      "singular read without row (PGRST116)",
      facts({
        status: 406,
        code: "PGRST116",
        message: "Cannot coerce the result to a single JSON object",
      }),
      "Der Eintrag wurde nicht gefunden. Vielleicht wurde er gerade gelöscht.",
    ],
    [
      "unknown unique key",
      facts({ code: "23505", message: 'duplicate key value violates unique constraint "x_key"' }),
      "Diesen Eintrag gibt es bereits.",
    ],
    [
      "unknown check",
      check("events", "events_something_check"),
      "Eine Eingabe ist ungültig. Bitte prüfe die Felder.",
    ],
    [
      "row still in use",
      facts({
        code: "23503",
        message:
          'update or delete on table "events" violates foreign key constraint "checkins_event_id_fkey" on table "checkins"',
      }),
      "Der Eintrag wird noch von anderen Daten verwendet und kann nicht gelöscht werden.",
    ],
    ["missing required value", facts({ code: "23502" }), "Bitte fülle alle Pflichtfelder aus."],
    [
      "malformed value",
      facts({ code: "22P02" }),
      "Eine Eingabe ist ungültig. Bitte prüfe die Felder.",
    ],
    [
      "weak password",
      facts({ status: 422, code: "weak_password" }),
      "Das Passwort muss mindestens 6 Zeichen lang sein.",
    ],
    [
      "gateway without backend (502)",
      facts({ status: 502, message: "Bad Gateway" }),
      "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.",
    ],
  ])("%s", (_case, input, text) => {
    expect(refusalFor(input)?.text).toBe(text);
  });

  it("knows nothing of an unknown refusal, so no English passes through", () => {
    expect(refusalFor(facts({ code: "XX000", status: 500, message: "internal error" }))).toBeNull();
  });
});
