import { describe, expect, it } from "vitest";
import { countOf } from "./plural";

describe("countOf", () => {
  it.each([
    [0, "0 bestätigte Mitglieder"],
    [1, "1 bestätigtes Mitglied"],
    [2, "2 bestätigte Mitglieder"],
  ])("%i → %s", (count, text) => {
    expect(countOf(count, "bestätigtes Mitglied", "bestätigte Mitglieder")).toBe(text);
  });
});
