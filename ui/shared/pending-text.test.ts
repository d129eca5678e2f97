import { describe, expect, it } from "vitest";
import { pendingBannerText, pendingListText } from "./pending-text";

describe("pending members texts", () => {
  it.each([
    [0, null, null],
    [
      1,
      "⚠️ 1 vorläufiges Mitglied wartet auf Bestätigung",
      "⚠️ 1 vorläufiges Mitglied wartet auf Bestätigung.",
    ],
    [
      2,
      "⚠️ 2 vorläufige Mitglieder warten auf Bestätigung",
      "⚠️ 2 vorläufige Mitglieder warten auf Bestätigung.",
    ],
    [
      3,
      "⚠️ 3 vorläufige Mitglieder warten auf Bestätigung",
      "⚠️ 3 vorläufige Mitglieder warten auf Bestätigung.",
    ],
  ])("%i pending", (count, banner, list) => {
    expect(pendingBannerText(count)).toBe(banner);
    expect(pendingListText(count)).toBe(list);
  });
});
