// Which column of the file holds which field of a member, guessed from common German
// and English headers; the office can change every choice.
import { foldForSearch } from "../../shared/search-fold";

export const IMPORT_FIELDS = [
  "first_name",
  "last_name",
  "email",
  "member_number",
  "category",
  "active",
] as const;
export type ImportField = (typeof IMPORT_FIELDS)[number];

export const FIELD_LABELS: Record<ImportField, string> = {
  first_name: "Vorname",
  last_name: "Nachname",
  email: "E-Mail",
  member_number: "Mitgliedsnummer",
  category: "Kategorie",
  active: "Status (aktiv)",
};

/** The column index of each field, or null when the file has none for it. */
export type ColumnMapping = Record<ImportField, number | null>;

const HEADER_NAMES: Record<ImportField, readonly string[]> = {
  first_name: ["vorname", "firstname", "rufname"],
  last_name: ["nachname", "familienname", "lastname", "surname", "name"],
  email: ["email", "mail", "emailadresse", "mailadresse"],
  member_number: ["mitgliedsnummer", "mitgliedsnr", "mitgliednr", "nr", "nummer", "memberno"],
  category: ["kategorie", "mitgliedsart", "mitgliedskategorie", "gruppe", "category"],
  active: ["status", "aktiv", "active", "mitgliedsstatus"],
};

// Headings are folded like search text, so that "Straße" meets "Strasse" and "Änderung"
// meets "Aenderung". Spaces and punctuation go before folding: "E-Mail-Adresse" is then one
// word whose letter pairs fold the same way as the names below.
/** The form in which headings are compared. */
export const headingKey = (heading: string) =>
  foldForSearch(heading.replace(/[^\p{L}\p{N}]/gu, "")).replace(/[^a-z0-9]/g, "");

export function guessMapping(header: readonly string[]): ColumnMapping {
  const names = header.map(headingKey);
  const taken = new Set<number>();
  const mapping = {} as ColumnMapping;
  for (const field of IMPORT_FIELDS) {
    // the more specific names come first, so "Name" only counts where "Nachname" is missing
    let found: number | null = null;
    for (const candidate of HEADER_NAMES[field].map(headingKey)) {
      const index = names.findIndex((name, i) => name === candidate && !taken.has(i));
      if (index >= 0) {
        found = index;
        break;
      }
    }
    if (found !== null) taken.add(found);
    mapping[field] = found;
  }
  return mapping;
}
