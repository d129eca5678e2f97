import { describe, expect, it } from "vitest";
import {
  duplicateCheckOf,
  duplicateMessage,
  EMPTY_ENTRIES,
  namePreview,
  newOrganization,
  stepOneProblem,
  stepTwoProblem,
  withIndustry,
  withParty,
  type OnboardingEntries,
} from "./onboarding-rules";

const entries = (overrides: Partial<OnboardingEntries>): OnboardingEntries => ({
  ...EMPTY_ENTRIES,
  ...overrides,
});
const contact = {
  salutation: "Frau",
  lastName: "Muster",
  email: "vorstand@verein.de",
  postcode: "01067",
  city: "Dresden",
};

describe("step 1 checks, first failing message", () => {
  it.each([
    [{ industry: "Sportverein", name: "  " }, "Bitte gib einen Organisationsnamen ein."],
    [{ industry: "Sportverein", name: "TSV" }, null],
    // the name does not count for a political organization
    [
      { industry: "Politik", party: "Andere", partyOther: " ", stateLevel: false },
      "Bitte gib den Parteinamen ein.",
    ],
    [
      { industry: "Politik", party: "SPD", postcode: "99999", districtPlace: "" },
      "Bitte gib den Kreisverband / die Stadt ein.",
    ],
    [{ industry: "Politik", party: "SPD", districtPlace: "Dresden" }, null],
    [{ industry: "Politik", party: "SPD", stateLevel: true, federalState: "Thüringen" }, null],
  ])("%j → %j", (overrides, problem) => {
    expect(stepOneProblem(entries(overrides))).toBe(problem);
  });
});

describe("step 2 checks, first failing message", () => {
  it.each([
    [{ lastName: " ", postcode: "1", city: "" }, "Bitte gib einen Nachnamen ein."],
    [
      { lastName: "Muster", postcode: "0106", city: "" },
      "Bitte gib eine gültige 5-stellige PLZ ein.",
    ],
    [{ lastName: "Muster", postcode: "01067", city: "  " }, "Bitte gib eine Stadt ein."],
    [{ lastName: "Muster", postcode: "01067", city: "Dresden" }, null],
  ])("%j → %j", (overrides, problem) => {
    expect(stepTwoProblem(entries(overrides))).toBe(problem);
  });
});

describe("the new organization", () => {
  it("keeps a club's name as typed and derives its slug", () => {
    const row = newOrganization(
      entries({
        industry: "Sportverein",
        name: "Sportverein Musterstadt e.V.",
        party: "SPD",
        ...contact,
      }),
    );
    expect(row).toEqual({
      name: "Sportverein Musterstadt e.V.",
      slug: "sportverein-musterstadt-ev",
      industry: "Sportverein",
      industry_party: null,
      industry_party_other: null,
      is_landesverband: false,
      contact_bundesland: null,
      contact_salutation: "Frau",
      contact_last_name: "Muster",
      contact_email: "vorstand@verein.de",
      contact_plz: "01067",
      contact_city: "Dresden",
    });
    expect(duplicateCheckOf(entries({ industry: "Sportverein" }))).toBeNull();
  });

  it("names a state association after party and state, ignoring a typed name", () => {
    const state = entries({
      industry: "Politik",
      name: "übersehen",
      party: "SPD",
      stateLevel: true,
      federalState: "Thüringen",
      ...contact,
    });
    expect(newOrganization(state)).toMatchObject({
      name: "SPD – Landesverband Thüringen",
      slug: "spd-landesverband-thueringen",
      industry_party: "SPD",
      industry_party_other: null,
      is_landesverband: true,
      contact_bundesland: "Thüringen",
    });
    expect(duplicateCheckOf(state)).toEqual({
      stateLevel: true,
      party: "SPD",
      federalState: "Thüringen",
    });
    expect(duplicateMessage(state)).toBe(
      "Für SPD in Thüringen existiert bereits ein Landesverband-Account.",
    );
  });

  it("names a local branch of another party after the typed party and the place", () => {
    const local = entries({
      industry: "Politik",
      party: "Andere",
      partyOther: "Piraten",
      districtPlace: "Dresden",
      ...contact,
    });
    expect(namePreview(local)).toBe("Piraten – Dresden");
    expect(newOrganization(local)).toMatchObject({
      name: "Piraten – Dresden",
      slug: "piraten-dresden",
      industry_party: "Piraten",
      industry_party_other: "Piraten",
      is_landesverband: false,
      contact_bundesland: null,
    });
    expect(duplicateCheckOf(local)).toEqual({
      stateLevel: false,
      party: "Piraten",
      postcode: "01067",
    });
    expect(duplicateMessage(local)).toBe(
      "Für Piraten in Dresden (01067) existiert bereits ein Account.",
    );
  });

  it("shows no name until party and place or state are known", () => {
    expect(namePreview(entries({ industry: "Politik", party: "SPD" }))).toBeNull();
    expect(
      namePreview(entries({ industry: "Politik", party: "SPD", stateLevel: true })),
    ).toBeNull();
    expect(
      namePreview(entries({ industry: "Politik", party: "", districtPlace: "Dresden" })),
    ).toBeNull();
  });
});

describe("changing type or party", () => {
  it("starts the party entries afresh and keeps the rest", () => {
    const filled = entries({
      industry: "Politik",
      party: "Andere",
      partyOther: "Piraten",
      stateLevel: true,
      federalState: "Bayern",
      districtPlace: "München",
      postcode: "80331",
      lastName: "Muster",
    });
    const fresh = {
      party: "",
      partyOther: "",
      stateLevel: false,
      federalState: "",
      districtPlace: "",
    };
    expect(withIndustry(withIndustry(filled, "Kulturverein"), "Politik")).toEqual({
      ...filled,
      ...fresh,
      industry: "Politik",
    });
    expect(withParty(filled, "CDU")).toEqual({ ...filled, ...fresh, party: "CDU" });
  });
});
