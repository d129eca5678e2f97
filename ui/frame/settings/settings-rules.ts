// What the settings screen shows of an organization and what it writes back.
import {
  contactColumns,
  DEFAULT_ACCENT_COLOR,
  type Organization,
  type OrganizationData,
} from "../../backend/organization";
import { OTHER_PARTY, POLITICS, partyColor } from "../../shared/organization-values";

export const THEME_PRESETS: readonly { label: string; color: string }[] = [
  { label: "Blau", color: "#2563EB" },
  { label: "Grün", color: "#16A34A" },
  { label: "Lila", color: "#7C3AED" },
  { label: "Rot", color: "#DC2626" },
  { label: "Orange", color: "#D97706" },
  { label: "Türkis", color: "#0891B2" },
  { label: "Pink", color: "#DB2777" },
  { label: "Schwarz", color: "#0F172A" },
];

export const sameColor = (a: string, b: string) => a.toUpperCase() === b.toUpperCase();

export const isPresetColor = (color: string) =>
  THEME_PRESETS.some((preset) => sameColor(preset.color, color));

/** The platform picker answers "#rrggbb"; the organization keeps "#RRGGBB". */
export const normalizeColor = (color: string) => color.toUpperCase();

export interface OrganizationForm {
  name: string;
  /** As stored; a value outside the list shows as "Bitte wählen..." and is written back unchanged. */
  industry: string;
  party: string;
  partyOther: string;
  isLandesverband: boolean;
  federalState: string;
  salutation: string;
  lastName: string;
  email: string;
  postcode: string;
  city: string;
}

export function formOf(organization: Organization): OrganizationForm {
  return {
    name: organization.name ?? "",
    industry: organization.industry ?? "",
    party: organization.industry_party ?? "",
    partyOther: organization.industry_party_other ?? "",
    isLandesverband: organization.is_landesverband === true,
    federalState: organization.contact_bundesland ?? "",
    salutation: organization.contact_salutation ?? "",
    lastName: organization.contact_last_name ?? "",
    email: organization.contact_email ?? "",
    postcode: organization.contact_plz ?? "",
    city: organization.contact_city ?? "",
  };
}

/** The party colour offered as theme colour, or null when the form names no party that has one. */
export function suggestedColor(form: OrganizationForm): string | null {
  return form.industry === POLITICS ? partyColor(form.party) : null;
}

/** The colour the colour section starts with: the party colour before the stored one. */
export function initialColor(
  organization: Organization,
  form: OrganizationForm = formOf(organization),
): string {
  return suggestedColor(form) ?? (organization.theme_color || DEFAULT_ACCENT_COLOR);
}

export type OrganizationUpdate = OrganizationData;

/** The eleven data columns; the political ones are emptied for any other industry. */
export function organizationUpdate(form: OrganizationForm): OrganizationUpdate {
  const political = form.industry === POLITICS;
  return {
    name: form.name,
    industry: form.industry,
    industry_party: political ? form.party || null : null,
    industry_party_other: political && form.party === OTHER_PARTY ? form.partyOther : null,
    is_landesverband: political ? form.isLandesverband : false,
    contact_bundesland: political && form.isLandesverband ? form.federalState : null,
    ...contactColumns({ ...form, postcode: form.postcode.slice(0, 5) }),
  };
}

/** Why a new password is refused before it is sent; a mismatch is told first. */
export function passwordProblem(password: string, confirmation: string): string | null {
  if (password !== confirmation) return "Passwörter stimmen nicht überein.";
  if (Array.from(password).length < 6) return "Passwort muss mindestens 6 Zeichen lang sein.";
  return null;
}

export function deleteConfirmationMessage(name: string): string {
  return `Möchtest du die Organisation "${name}" wirklich dauerhaft löschen? Alle Mitglieder, Events und Daten werden unwiderruflich gelöscht.`;
}

/** The longest lead time the backend accepts: a whole day. */
export const MAX_CHECKIN_LEAD_MINUTES = 1440;

export const CHECKIN_LEAD_MESSAGE = "Bitte gib eine ganze Zahl von 0 bis 1440 ein.";

/**
 * The door's lead time as typed, in minutes, or null when it is no whole number from 0 to
 * 1440. Only plain digits count: a number field lets "1e3", "+5" or "1.0" through.
 */
export function checkinLeadMinutes(typed: string): number | null {
  const text = typed.trim();
  if (!/^[0-9]+$/.test(text)) return null;
  const minutes = Number(text);
  return minutes <= MAX_CHECKIN_LEAD_MINUTES ? minutes : null;
}
