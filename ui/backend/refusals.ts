// German texts for the backend's refusals, chosen by what the refusal is (its SQLSTATE, the
// REST engine's or the Auth API's code, the HTTP status, the constraint it names), never by
// its English wording, which the user must not see.

export interface RefusalFacts {
  message: string;
  code: string;
  details: string;
  status: number;
}

/** A German message and, where the refusal concerns one input, the column it concerns. */
export interface Refusal {
  text: string;
  field: string | null;
}

export const NO_CONNECTION_MESSAGE =
  "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.";
export const NO_PERMISSION_MESSAGE = "Keine Berechtigung für diese Aktion.";
export const RATE_LIMIT_MESSAGE =
  "Zu viele Anfragen. Bitte warte einen Moment und versuche es erneut.";
export const SESSION_EXPIRED_MESSAGE = "Deine Sitzung ist abgelaufen. Bitte melde dich erneut an.";
export const INVALID_INPUT_MESSAGE = "Eine Eingabe ist ungültig. Bitte prüfe die Felder.";

const refusal = (text: string, field: string | null = null): Refusal => ({ text, field });

// Constraint and index names of the schema; a message names the one it broke.
const CONSTRAINTS: ReadonlyArray<readonly [name: string, refusal: Refusal]> = [
  ["members_first_name_check", refusal("Bitte gib einen Vornamen ein.", "first_name")],
  ["members_last_name_check", refusal("Bitte gib einen Nachnamen ein.", "last_name")],
  [
    "members_member_number_unique",
    refusal(
      "Diese Mitgliedsnummer ist bereits vergeben. Bitte versuche es erneut.",
      "member_number",
    ),
  ],
  [
    "members_member_number_check",
    refusal("Die Mitgliedsnummer darf höchstens 16 Zeichen lang sein.", "member_number"),
  ],
  [
    "members_category_id_fkey",
    refusal("Die gewählte Kategorie gibt es nicht mehr. Bitte wähle eine andere.", "category_id"),
  ],
  [
    "member_categories_voting_weight_check",
    refusal(
      "Das Stimmgewicht muss mindestens 1 sein und in Schritten von 0,5 angegeben werden.",
      "voting_weight",
    ),
  ],
  [
    "member_categories_voting_right_type_check",
    refusal("Bitte wähle ein Stimmrecht.", "voting_right_type"),
  ],
  ["member_categories_color_check", refusal("Bitte wähle eine gültige Farbe.", "color")],
  ["organizations_theme_color_check", refusal("Bitte wähle eine gültige Farbe.", "theme_color")],
  ["organization_members_unique", refusal("Du gehörst dieser Organisation bereits an.")],
  [
    "events_one_running_per_organization",
    refusal("Es läuft bereits eine Veranstaltung. Beende sie, bevor du eine neue startest."),
  ],
  [
    "events_quorum_percentage_check",
    refusal("Das Quorum muss zwischen 1 und 100 Prozent liegen.", "quorum_percentage"),
  ],
  [
    "events_member_count_check",
    refusal("Die Zahl der Stimmberechtigten darf nicht negativ sein.", "member_count"),
  ],
  [
    "checkins_event_member_unique",
    refusal("Dieses Mitglied ist für diese Veranstaltung bereits erfasst."),
  ],
];

// Codes of the REST engine and the Auth API.
const CODES: Readonly<Record<string, Refusal>> = {
  "42501": refusal(NO_PERMISSION_MESSAGE),
  PGRST301: refusal(SESSION_EXPIRED_MESSAGE),
  PGRST302: refusal(NO_PERMISSION_MESSAGE),
  PGRST303: refusal(SESSION_EXPIRED_MESSAGE),
  PGRST116: refusal("Der Eintrag wurde nicht gefunden. Vielleicht wurde er gerade gelöscht."),
  PGRST001: refusal(NO_CONNECTION_MESSAGE),
  PGRST003: refusal(RATE_LIMIT_MESSAGE),
  PGRST000: refusal("Der Server hat einen Fehler gemeldet. Bitte versuche es erneut."),
  PGRST408: refusal("Der Server hat nicht rechtzeitig geantwortet. Bitte versuche es erneut."),
  "57014": refusal("Der Server hat nicht rechtzeitig geantwortet. Bitte versuche es erneut."),
  "23505": refusal("Diesen Eintrag gibt es bereits."),
  "23514": refusal(INVALID_INPUT_MESSAGE),
  "23502": refusal("Bitte fülle alle Pflichtfelder aus."),
  "22001": refusal("Eine Eingabe ist zu lang."),
  "22P02": refusal(INVALID_INPUT_MESSAGE),
  "22007": refusal("Bitte gib ein gültiges Datum ein."),
  "22008": refusal("Bitte gib ein gültiges Datum ein."),
  over_request_rate_limit: refusal(RATE_LIMIT_MESSAGE),
  over_email_send_rate_limit: refusal(RATE_LIMIT_MESSAGE),
  weak_password: refusal("Das Passwort muss mindestens 6 Zeichen lang sein.", "password"),
  same_password: refusal("Das neue Passwort muss sich vom bisherigen unterscheiden.", "password"),
  email_exists: refusal("Diese E-Mail-Adresse ist bereits registriert.", "email"),
  email_address_invalid: refusal("Ungültige E-Mail-Adresse.", "email"),
  session_not_found: refusal(SESSION_EXPIRED_MESSAGE),
  refresh_token_not_found: refusal(SESSION_EXPIRED_MESSAGE),
};

function foreignKeyRefusal(facts: RefusalFacts): Refusal {
  // A delete or update that other rows still point at, versus a row pointing at nothing.
  return facts.message.startsWith("update or delete")
    ? refusal("Der Eintrag wird noch von anderen Daten verwendet und kann nicht gelöscht werden.")
    : refusal("Ein verknüpfter Eintrag existiert nicht mehr. Bitte lade die Seite neu.");
}

/**
 * The German message for a refusal, or null when nothing about it is known: the caller then
 * shows its own German fallback.
 */
export function refusalFor(facts: RefusalFacts): Refusal | null {
  const named = CONSTRAINTS.find(
    ([name]) => facts.message.includes(name) || facts.details.includes(name),
  );
  if (named) return named[1];
  // Our own server functions and triggers raise their refusals in German.
  const ownText =
    facts.code === "P0001" ||
    facts.code === "22023" ||
    (facts.code === "23503" && !facts.message.includes("foreign key"));
  if (ownText) return facts.message ? refusal(facts.message) : null;
  if (facts.code === "23503") return foreignKeyRefusal(facts);
  const coded = CODES[facts.code];
  if (coded) return coded;
  if (facts.code.startsWith("42") || facts.status === 401 || facts.status === 403) {
    return refusal(NO_PERMISSION_MESSAGE);
  }
  if (facts.status === 429) return refusal(RATE_LIMIT_MESSAGE);
  if (facts.status === 502 || facts.status === 503 || facts.status === 504) {
    return refusal(NO_CONNECTION_MESSAGE);
  }
  return null;
}
