import { describe, expect, it } from "vitest";
import { canSaveEditedMember, invalidNewMemberFields } from "./member-form-rules";

const fields = (first_name: string, last_name: string, email = "") => ({
  first_name,
  last_name,
  email,
  category_id: "",
});

describe("new-member form check", () => {
  it.each([
    ["complete", fields("Max", "Mustermann", "max@verein.de"), []],
    ["e-mail left empty", fields("Max", "Mustermann"), []],
    ["blanks are no name", fields("  ", " "), ["first_name", "last_name"]],
    ["a name with blanks around it is kept", fields(" Max", "Mustermann "), []],
    ["first name empty", fields("", "Mustermann"), ["first_name"]],
    ["both names empty", fields("", ""), ["first_name", "last_name"]],
    ["malformed e-mail", fields("Max", "Mustermann", "max(at)verein"), ["email"]],
  ])("%s", (_case, input, expected) => {
    expect([...invalidNewMemberFields(input)]).toEqual(expected);
  });
});

describe("edit dialog save button", () => {
  it.each([
    [fields("Max", "Mustermann", "kein-format"), true],
    [fields("", "Mustermann"), false],
    [fields("Max", ""), false],
    [fields("Max", "   "), false],
  ])("%j → %s", (input, enabled) => {
    expect(canSaveEditedMember(input)).toBe(enabled);
  });
});
