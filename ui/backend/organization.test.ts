import { describe, expect, it } from "vitest";
import {
  applyOrganizationAnswer,
  INITIAL_ORGANIZATION_STATE,
  withThemeColor,
  type Organization,
  type OrganizationState,
} from "./organization";

const org = (theme_color: string | null): Organization => ({
  id: "o1",
  name: "Schützenverein",
  slug: "schuetzenverein",
  theme_color,
  industry: "Sport",
  industry_party: null,
  industry_party_other: null,
  is_landesverband: false,
  contact_bundesland: null,
  contact_salutation: "Frau",
  contact_last_name: "Berg",
  contact_email: "berg@example.org",
  contact_plz: "10115",
  contact_city: "Berlin",
});

const held: OrganizationState = {
  organization: org("#16A34A"),
  loading: false,
  accentColor: "#16A34A",
};

describe("organization answers", () => {
  it.each<
    [string, OrganizationState, Parameters<typeof applyOrganizationAnswer>[1], OrganizationState]
  >([
    [
      "found with theme",
      INITIAL_ORGANIZATION_STATE,
      { kind: "found", organization: org("#7C3AED") },
      { organization: org("#7C3AED"), loading: false, accentColor: "#7C3AED" },
    ],
    [
      "found without theme",
      INITIAL_ORGANIZATION_STATE,
      { kind: "found", organization: org(null) },
      { organization: org(null), loading: false, accentColor: "#2563EB" },
    ],
    [
      "found with empty theme",
      INITIAL_ORGANIZATION_STATE,
      { kind: "found", organization: org("") },
      { organization: org(""), loading: false, accentColor: "#2563EB" },
    ],
    [
      "none empties what was held",
      held,
      { kind: "none" },
      { organization: null, loading: false, accentColor: "#2563EB" },
    ],
    ["failure keeps what was held", held, { kind: "failed", message: "Failed to fetch" }, held],
    [
      "failure at start ends loading without organization",
      INITIAL_ORGANIZATION_STATE,
      { kind: "failed", message: "x" },
      { organization: null, loading: false, accentColor: "#2563EB" },
    ],
  ])("%s", (_, before, answer, after) => {
    expect(applyOrganizationAnswer(before, answer)).toEqual(after);
  });

  it("sets the theme colour at once without a new load", () => {
    const next = withThemeColor(held, "#DC2626");
    expect(next.accentColor).toBe("#DC2626");
    expect(next.organization?.theme_color).toBe("#DC2626");
    expect(next.loading).toBe(false);
    expect(held.organization?.theme_color).toBe("#16A34A");
  });
});
