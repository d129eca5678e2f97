import { describe, expect, it } from "vitest";
import { bannerShownAfter, type ProbeResult } from "./connection-probe";

describe("connection banner after a probe", () => {
  it.each<[string, ProbeResult, boolean]>([
    ["rows", { answered: { error: null } }, false],
    ["no answer", { answered: { error: { message: "TypeError: Failed to fetch" } } }, true],
    [
      "permission refused",
      { answered: { error: { message: "permission denied for table events" } } },
      false,
    ],
    ["missing key", { answered: { error: { message: "Invalid API key" } } }, false],
    ["server error", { answered: { error: { message: "internal error", code: "500" } } }, false],
    ["error without message", { answered: { error: {} } }, false],
    ["probe raised", { thrown: new Error("boom") }, true],
  ])("%s", (_, result, shown) => {
    expect(bannerShownAfter(result)).toBe(shown);
  });
});
