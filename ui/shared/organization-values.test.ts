import { describe, expect, it } from "vitest";
import {
  effectiveParty,
  FEDERAL_STATES,
  ORGANIZATION_TYPES,
  PARTY_NAMES,
  partyColor,
  politicalName,
  SALUTATIONS,
  slugify,
} from "./organization-values";

describe("slugify", () => {
  it.each([
    ["Sportverein Musterstadt e.V.", "sportverein-musterstadt-ev"],
    ["SPD – Landesverband Thüringen", "spd-landesverband-thueringen"],
    ["Fußballclub Größe 1899", "fussballclub-groesse-1899"],
    ["Café", "caf"],
    ["ÄÖÜ äöü", "aeoeue-aeoeue"],
    ["  Chor   am\tSee  ", "chor-am-see"],
    ["Turn--- und Sportverein", "turn-und-sportverein"],
    ["Verein - Nord", "verein-nord"],
    ["Kreis 7 / Süd", "kreis-7-sued"],
    ["Zoë & Łukasz", "zo-ukasz"],
    // leftover hyphens at the ends stay
    ["-Jugend-", "-jugend-"],
    ["(Verein)", "verein"],
    ["– Ost", "-ost"],
    ["", ""],
  ])("%j becomes %j", (name, slug) => {
    expect(slugify(name)).toBe(slug);
  });
});

describe("politicalName", () => {
  it.each([
    [
      { party: "SPD", stateLevel: true, federalState: "Thüringen", districtPlace: "" },
      "SPD – Landesverband Thüringen",
    ],
    [
      { party: "Die Linke", stateLevel: false, federalState: "", districtPlace: "Dresden" },
      "Die Linke – Dresden",
    ],
    [
      { party: "Piraten", stateLevel: false, federalState: "", districtPlace: "Ketzin/Havel" },
      "Piraten – Ketzin/Havel",
    ],
  ])("%j is named %j", (naming, name) => {
    expect(politicalName(naming)).toBe(name);
  });

  it('takes the typed name only for the party "Andere"', () => {
    expect(effectiveParty("Andere", "Piraten")).toBe("Piraten");
    expect(effectiveParty("CDU", "Piraten")).toBe("CDU");
  });
});

describe("value lists", () => {
  it("offers the lists in their order", () => {
    expect(ORGANIZATION_TYPES).toHaveLength(11);
    expect(ORGANIZATION_TYPES[9]).toBe("Politik");
    expect(PARTY_NAMES).toEqual([
      "CDU",
      "CSU",
      "SPD",
      "Bündnis 90/Die Grünen",
      "FDP",
      "AfD",
      "Die Linke",
      "BSW",
      "Freie Wähler",
      "Andere",
    ]);
    expect(FEDERAL_STATES).toHaveLength(16);
    expect(SALUTATIONS).toEqual(["Herr", "Frau", "Divers", "Keine Angabe"]);
  });

  it.each([
    ["SPD", "#E3000F"],
    ["Bündnis 90/Die Grünen", "#1AA037"],
    ["Andere", null],
    ["Piraten", null],
  ])("suggests for %j the colour %j", (party, color) => {
    expect(partyColor(party)).toBe(color);
  });
});
