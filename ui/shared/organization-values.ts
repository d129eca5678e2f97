// The value lists and naming rules that onboarding and settings share.

export const POLITICS = "Politik";
export const OTHER_PARTY = "Andere";

export const ORGANIZATION_TYPES = [
  "Sportverein",
  "Kulturverein",
  "Soziale Organisation",
  "Bildungseinrichtung",
  "Wirtschaftsverband",
  "Berufsverband",
  "Religionsgemeinschaft",
  "Umweltorganisation",
  "Jugendorganisation",
  POLITICS,
  "Sonstiges",
] as const;

/** Parties in the order offered, with the colour suggested as theme colour. */
export const PARTIES: readonly { name: string; color: string | null }[] = [
  { name: "CDU", color: "#000000" },
  { name: "CSU", color: "#0570C9" },
  { name: "SPD", color: "#E3000F" },
  { name: "Bündnis 90/Die Grünen", color: "#1AA037" },
  { name: "FDP", color: "#FFED00" },
  { name: "AfD", color: "#009EE0" },
  { name: "Die Linke", color: "#BE3075" },
  { name: "BSW", color: "#6B1D6B" },
  { name: "Freie Wähler", color: "#F7941D" },
  { name: OTHER_PARTY, color: null },
];

export const PARTY_NAMES: readonly string[] = PARTIES.map((party) => party.name);

export const FEDERAL_STATES = [
  "Baden-Württemberg",
  "Bayern",
  "Berlin",
  "Brandenburg",
  "Bremen",
  "Hamburg",
  "Hessen",
  "Mecklenburg-Vorpommern",
  "Niedersachsen",
  "Nordrhein-Westfalen",
  "Rheinland-Pfalz",
  "Saarland",
  "Sachsen",
  "Sachsen-Anhalt",
  "Schleswig-Holstein",
  "Thüringen",
] as const;

export const SALUTATIONS = ["Herr", "Frau", "Divers", "Keine Angabe"] as const;

export const isListedParty = (party: string): boolean => PARTY_NAMES.includes(party);

/** The colour suggested for a party, or null for "Andere" and names not in the list. */
export function partyColor(party: string): string | null {
  return PARTIES.find((entry) => entry.name === party)?.color ?? null;
}

/** The party a political organization belongs to: the typed name stands in for "Andere". */
export function effectiveParty(party: string, typedPartyName: string): string {
  return party === OTHER_PARTY ? typedPartyName : party;
}

/** The URL identifier of an organization, derived from its name. */
export function slugify(name: string): string {
  return name
    .toLowerCase()
    .trim()
    .replace(/ä/g, "ae")
    .replace(/ö/g, "oe")
    .replace(/ü/g, "ue")
    .replace(/ß/g, "ss")
    .replace(/\s+/g, "-")
    .replace(/[^a-z0-9-]/g, "")
    .replace(/-{2,}/g, "-");
}

export interface PoliticalNaming {
  party: string;
  stateLevel: boolean;
  federalState: string;
  districtPlace: string;
}

/** The name a political organization gets from its party and its state or place; the dash is an en dash. */
export function politicalName({
  party,
  stateLevel,
  federalState,
  districtPlace,
}: PoliticalNaming): string {
  return stateLevel ? `${party} – Landesverband ${federalState}` : `${party} – ${districtPlace}`;
}
