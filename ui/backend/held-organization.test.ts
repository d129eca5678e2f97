import { describe, expect, it } from "vitest";
import { applyAnswerToHeldState, INITIAL_HELD_STATE } from "./held-organization";
import type { Organization, OrganizationAnswer } from "./organization";

const organization = { id: "o1", name: "Ruderclub", theme_color: null } as Organization;
const held = { ...INITIAL_HELD_STATE, organization, loading: false };
const failed: OrganizationAnswer = { kind: "failed", message: "Failed to fetch" };

describe("held organization state", () => {
  it.each([
    [
      "a failed first read leaves the organization unknown",
      INITIAL_HELD_STATE,
      failed,
      null,
      "Failed to fetch",
    ],
    ["a failed read keeps a held organization", held, failed, organization, null],
    [
      "an answer without organization is known",
      { ...INITIAL_HELD_STATE, loadError: "x" },
      { kind: "none" },
      null,
      null,
    ],
    [
      "a found organization clears the error",
      { ...INITIAL_HELD_STATE, loadError: "x" },
      { kind: "found", organization },
      organization,
      null,
    ],
  ] as const)("%s", (_, current, answer, expectedOrganization, expectedError) => {
    const next = applyAnswerToHeldState(current, answer);
    expect(next.organization).toEqual(expectedOrganization);
    expect(next.loadError).toBe(expectedError);
    expect(next.loading).toBe(false);
  });

  it.each([
    [
      "the role of the link is held",
      INITIAL_HELD_STATE,
      { kind: "found", organization, role: "office" },
      "office",
    ],
    [
      "a link from before roles is the board's",
      INITIAL_HELD_STATE,
      { kind: "found", organization },
      "board",
    ],
    ["a failed read keeps the role", { ...held, role: "office" }, failed, "office"],
    [
      "a removed colleague has no role any more",
      { ...held, role: "office" },
      { kind: "none" },
      null,
    ],
  ] as const)("%s", (_, current, answer, expectedRole) => {
    expect(applyAnswerToHeldState(current, answer).role).toBe(expectedRole);
  });
});
