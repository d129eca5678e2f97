import { describe, expect, it } from "vitest";
import { isValidEmailOrEmpty } from "./email";

describe("e-mail check of the new-member form", () => {
  it.each([
    ["", true],
    ["max@verein.de", true],
    ["anna.berg+vorstand@mail.example.org", true],
    ["kein-at-zeichen", false],
    ["max@", false],
    ["@verein.de", false],
    ["max muster@verein.de", false],
    [" max@verein.de", false],
  ])("%j → %s", (text, valid) => {
    expect(isValidEmailOrEmpty(text)).toBe(valid);
  });
});
