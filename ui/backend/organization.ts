// The signed-in user's organization: its record, how it is read, and how an answer
// changes the window-wide organization state.
import type { BackendClient } from "./client";
import type { ColleagueRole, Row } from "./database";

export const DEFAULT_ACCENT_COLOR = "#2563EB";

/** The organization as the window keeps it: the row without its bookkeeping columns. */
export type Organization = Omit<
  Row<"organizations">,
  "created_by" | "created_at" | "checkin_lead_minutes"
>;

/** The columns the organization's data forms write: all but its id, URL identifier and theme colour. */
export type OrganizationData = Omit<Organization, "id" | "slug" | "theme_color">;

export interface ContactEntries {
  salutation: string;
  lastName: string;
  email: string;
  postcode: string;
  city: string;
}

export function contactColumns(contact: ContactEntries) {
  return {
    contact_salutation: contact.salutation,
    contact_last_name: contact.lastName,
    contact_email: contact.email,
    contact_plz: contact.postcode,
    contact_city: contact.city,
  };
}

export const ORGANIZATION_COLUMNS =
  "id, name, slug, theme_color, industry, industry_party, industry_party_other, is_landesverband, " +
  "contact_bundesland, contact_salutation, contact_last_name, contact_email, contact_plz, contact_city";

export type OrganizationAnswer =
  | { kind: "found"; organization: Organization; role?: ColleagueRole }
  | { kind: "none" }
  | { kind: "failed"; message: string };

/** PostgREST's answer when a singular read matches no row. */
const NO_SINGLE_ROW = "PGRST116";

export async function fetchOrganizationOfUser(
  client: BackendClient,
  userId: string,
): Promise<OrganizationAnswer> {
  try {
    const { data, error } = await client
      .from("organization_members")
      .select(`role, organizations(${ORGANIZATION_COLUMNS})`)
      .eq("user_id", userId)
      .limit(1)
      .single();
    if (error) {
      return error.code === NO_SINGLE_ROW
        ? { kind: "none" }
        : { kind: "failed", message: error.message };
    }
    const link = data as {
      role?: ColleagueRole;
      organizations?: Organization | Organization[] | null;
    } | null;
    const embedded = link?.organizations;
    const organization = Array.isArray(embedded) ? embedded[0] : embedded;
    return organization ? { kind: "found", organization, role: link?.role } : { kind: "none" };
  } catch (thrown) {
    return { kind: "failed", message: thrown instanceof Error ? thrown.message : String(thrown) };
  }
}

export interface OrganizationState {
  organization: Organization | null;
  loading: boolean;
  accentColor: string;
}

export const INITIAL_ORGANIZATION_STATE: OrganizationState = {
  organization: null,
  loading: true,
  accentColor: DEFAULT_ACCENT_COLOR,
};

export function accentColorOf(themeColor: string | null | undefined): string {
  return themeColor ? themeColor : DEFAULT_ACCENT_COLOR;
}

/** A failed read keeps what is held, so a lost connection never signs the user out of their organization. */
export function applyOrganizationAnswer(
  state: OrganizationState,
  answer: OrganizationAnswer,
): OrganizationState {
  switch (answer.kind) {
    case "found":
      return {
        organization: answer.organization,
        loading: false,
        accentColor: accentColorOf(answer.organization.theme_color),
      };
    case "none":
      return { organization: null, loading: false, accentColor: DEFAULT_ACCENT_COLOR };
    case "failed":
      return { ...state, loading: false };
  }
}

export function withThemeColor(state: OrganizationState, color: string): OrganizationState {
  return {
    ...state,
    organization: state.organization ? { ...state.organization, theme_color: color } : null,
    accentColor: color,
  };
}
