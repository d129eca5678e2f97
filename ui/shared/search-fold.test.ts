import { describe, expect, it } from "vitest";
import { foldForSearch } from "./search-fold";

describe("foldForSearch", () => {
  it.each([
    ["Müller", "mueller"],
    ["Müller", "muller"],
    ["Mueller", "müller"],
    ["Strauß", "strauss"],
    ["Strauss", "strauß"],
    ["Jürgen Schäfer", "jurgen schafer"],
    ["Hélène", "helene"],
    ["Michael", "michae"],
  ])("%s is found by %s", (field, typed) => {
    expect(foldForSearch(field).includes(foldForSearch(typed))).toBe(true);
  });

  it.each([
    ["Müller", "miller"],
    ["Schmidt", "schmitt"],
  ])("%s is not found by %s", (field, typed) => {
    expect(foldForSearch(field).includes(foldForSearch(typed))).toBe(false);
  });

  it("keeps line breaks, which separate the fields of one member", () => {
    expect(foldForSearch("Ärger\nÖl")).toBe("arger\nol");
  });
});
