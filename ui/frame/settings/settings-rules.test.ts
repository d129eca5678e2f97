import { describe, expect, it } from "vitest";
import type { Organization } from "../../backend/organization";
import {
  checkinLeadMinutes,
  deleteConfirmationMessage,
  formOf,
  initialColor,
  isPresetColor,
  organizationUpdate,
  passwordProblem,
  suggestedColor,
} from "./settings-rules";

const organization = (overrides: Partial<Organization> = {}): Organization => ({
  id: "o1",
  name: "SPD – Dresden",
  slug: "spd-dresden",
  theme_color: "#16A34A",
  industry: "Politik",
  industry_party: "SPD",
  industry_party_other: null,
  is_landesverband: false,
  contact_bundesland: null,
  contact_salutation: "Frau",
  contact_last_name: "Muster",
  contact_email: "vorstand@verein.de",
  contact_plz: "01067",
  contact_city: "Dresden",
  ...overrides,
});

describe("colour the section starts with", () => {
  it.each([
    ["a party with a colour wins over the stored one", {}, "#E3000F"],
    [
      '"Andere" keeps the stored colour',
      { industry_party: "Andere", industry_party_other: "Piraten" },
      "#16A34A",
    ],
    ["another industry keeps the stored colour", { industry: "Sportverein" }, "#16A34A"],
    [
      "no stored colour gives the default",
      { industry: "Sportverein", theme_color: null },
      "#2563EB",
    ],
    [
      "a party outside the list suggests nothing",
      { industry_party: "Piraten", theme_color: "" },
      "#2563EB",
    ],
  ])("%s", (_case, overrides, color) => {
    expect(initialColor(organization(overrides))).toBe(color);
  });

  it("suggests only for political organizations", () => {
    expect(suggestedColor({ ...formOf(organization()), industry: "Kulturverein" })).toBeNull();
  });

  it("knows the presets in any letter case", () => {
    expect(isPresetColor("#7c3aed")).toBe(true);
    expect(isPresetColor("#123456")).toBe(false);
  });
});

describe("organization data written back", () => {
  it('empties the political columns when the industry is no longer "Politik"', () => {
    const form = {
      ...formOf(organization({ is_landesverband: true, contact_bundesland: "Sachsen" })),
      industry: "Sportverein",
    };
    expect(organizationUpdate(form)).toEqual({
      name: "SPD – Dresden",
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
  });

  it.each([
    [
      '"Andere" with its typed name',
      { party: "Andere", partyOther: "Piraten" },
      { industry_party: "Andere", industry_party_other: "Piraten" },
    ],
    [
      "a listed party drops a typed name",
      { party: "CDU", partyOther: "Piraten" },
      { industry_party: "CDU", industry_party_other: null },
    ],
    [
      "a stored party outside the list is kept",
      { party: "Piraten", partyOther: "x" },
      { industry_party: "Piraten", industry_party_other: null },
    ],
    [
      "Landesverband without a state writes an empty text",
      { isLandesverband: true, federalState: "" },
      { is_landesverband: true, contact_bundesland: "" },
    ],
    [
      "contact fields are written as typed, empty as empty text",
      { lastName: "", city: " " },
      { contact_last_name: "", contact_city: " " },
    ],
  ])("%s", (_case, changes, expected) => {
    expect(organizationUpdate({ ...formOf(organization()), ...changes })).toMatchObject(expected);
  });

  it("fills missing values as empty fields", () => {
    const form = formOf(
      organization({ industry_party: null, contact_bundesland: null, is_landesverband: false }),
    );
    expect(form).toMatchObject({ party: "", federalState: "", isLandesverband: false });
  });
});

describe("password checks", () => {
  it.each([
    ["", "", "Passwort muss mindestens 6 Zeichen lang sein."],
    ["abc", "xyz", "Passwörter stimmen nicht überein."],
    ["geheim-1", "geheim-2", "Passwörter stimmen nicht überein."],
    ["12345", "12345", "Passwort muss mindestens 6 Zeichen lang sein."],
    ["123456", "123456", null],
  ])("%j / %j → %j", (password, confirmation, problem) => {
    expect(passwordProblem(password, confirmation)).toBe(problem);
  });
});

describe("door lead time as typed", () => {
  it.each([
    ["0", 0],
    ["60", 60],
    ["1440", 1440],
    [" 90 ", 90],
    ["0015", 15],
    ["1441", null],
    ["-1", null],
    ["", null],
    ["   ", null],
    ["1.5", null],
    ["1,5", null],
    ["1e3", null],
    ["+5", null],
    ["10 Minuten", null],
    ["99999999999999999999", null],
  ])("%j → %j", (typed, minutes) => {
    expect(checkinLeadMinutes(typed)).toBe(minutes);
  });
});

it("names the organization in straight quotes when asking before the delete", () => {
  expect(deleteConfirmationMessage("TSV 1899")).toBe(
    'Möchtest du die Organisation "TSV 1899" wirklich dauerhaft löschen? Alle Mitglieder, Events und Daten werden unwiderruflich gelöscht.',
  );
});
