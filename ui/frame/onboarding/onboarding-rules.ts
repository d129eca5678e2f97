// What the onboarding form checks and what it creates from its entries.
import {
  contactColumns,
  type Organization,
  type OrganizationData,
} from "../../backend/organization";
import {
  effectiveParty,
  OTHER_PARTY,
  POLITICS,
  politicalName,
  slugify,
} from "../../shared/organization-values";

export interface OnboardingEntries {
  name: string;
  industry: string;
  party: string;
  partyOther: string;
  stateLevel: boolean;
  federalState: string;
  districtPlace: string;
  salutation: string;
  lastName: string;
  email: string;
  postcode: string;
  city: string;
}

export const EMPTY_ENTRIES: OnboardingEntries = {
  name: "",
  industry: "",
  party: "",
  partyOther: "",
  stateLevel: false,
  federalState: "",
  districtPlace: "",
  salutation: "",
  lastName: "",
  email: "",
  postcode: "",
  city: "",
};

export const isPolitical = (entries: OnboardingEntries) => entries.industry === POLITICS;

export const partyOf = (entries: OnboardingEntries) =>
  effectiveParty(entries.party, entries.partyOther);

/** The name a political organization will get, or null while party and place or state are missing. */
export function namePreview(entries: OnboardingEntries): string | null {
  if (!isPolitical(entries) || entries.party === "") return null;
  if (entries.stateLevel ? entries.federalState === "" : entries.districtPlace === "") return null;
  return politicalName({
    party: partyOf(entries),
    stateLevel: entries.stateLevel,
    federalState: entries.federalState,
    districtPlace: entries.districtPlace,
  });
}

/** Why "Weiter →" stays on step 1, checked in this order; null when step 2 may open. */
export function stepOneProblem(entries: OnboardingEntries): string | null {
  if (!isPolitical(entries)) {
    return entries.name.trim() === "" ? "Bitte gib einen Organisationsnamen ein." : null;
  }
  if (entries.party === OTHER_PARTY && entries.partyOther.trim() === "")
    return "Bitte gib den Parteinamen ein.";
  if (!entries.stateLevel && entries.districtPlace === "")
    return "Bitte gib den Kreisverband / die Stadt ein.";
  return null;
}

/** Why "Organisation anlegen" sends nothing, checked in this order; null when it may. */
export function stepTwoProblem(entries: OnboardingEntries): string | null {
  if (entries.lastName.trim() === "") return "Bitte gib einen Nachnamen ein.";
  if (!/^\d{5}$/.test(entries.postcode)) return "Bitte gib eine gültige 5-stellige PLZ ein.";
  if (entries.city.trim() === "") return "Bitte gib eine Stadt ein.";
  return null;
}

export type NewOrganization = OrganizationData & Pick<Organization, "slug">;

/** The `organizations` row onboarding inserts; no theme colour, so the default accent applies. */
export function newOrganization(entries: OnboardingEntries): NewOrganization {
  const political = isPolitical(entries);
  const name = political ? (namePreview(entries) ?? "") : entries.name;
  return {
    name,
    slug: slugify(name),
    industry: entries.industry,
    industry_party: political ? partyOf(entries) : null,
    industry_party_other: political && entries.party === OTHER_PARTY ? entries.partyOther : null,
    is_landesverband: political ? entries.stateLevel : false,
    contact_bundesland: political && entries.stateLevel ? entries.federalState : null,
    ...contactColumns(entries),
  };
}

/** Which existing political organization would be a duplicate of this one, or null for other types. */
export type DuplicateCheck =
  | { stateLevel: true; party: string; federalState: string }
  | { stateLevel: false; party: string; postcode: string };

export function duplicateCheckOf(entries: OnboardingEntries): DuplicateCheck | null {
  if (!isPolitical(entries)) return null;
  const party = partyOf(entries);
  return entries.stateLevel
    ? { stateLevel: true, party, federalState: entries.federalState }
    : { stateLevel: false, party, postcode: entries.postcode };
}

export function duplicateMessage(entries: OnboardingEntries): string {
  const party = partyOf(entries);
  return entries.stateLevel
    ? `Für ${party} in ${entries.federalState} existiert bereits ein Landesverband-Account.`
    : `Für ${party} in ${entries.city} (${entries.postcode}) existiert bereits ein Account.`;
}

/** Changing the type starts the party entries afresh. */
export function withIndustry(entries: OnboardingEntries, industry: string): OnboardingEntries {
  return {
    ...entries,
    industry,
    party: "",
    partyOther: "",
    federalState: "",
    districtPlace: "",
    stateLevel: false,
  };
}

export function withParty(entries: OnboardingEntries, party: string): OnboardingEntries {
  return {
    ...entries,
    party,
    partyOther: "",
    federalState: "",
    districtPlace: "",
    stateLevel: false,
  };
}

export function withStateLevel(entries: OnboardingEntries, stateLevel: boolean): OnboardingEntries {
  return { ...entries, stateLevel, federalState: "", districtPlace: "" };
}
