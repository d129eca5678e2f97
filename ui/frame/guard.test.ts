import { describe, expect, it } from "vitest";
import { decideGuard, type GuardOutcome } from "./guard";

const loading: GuardOutcome = { kind: "loading" };
const show: GuardOutcome = { kind: "show" };
const toLogin: GuardOutcome = { kind: "redirect", to: "/login" };
const toOnboarding: GuardOutcome = { kind: "redirect", to: "/onboarding" };

describe("route guard", () => {
  // session loading, signed in, organization loading, has organization, path → outcome
  it.each<[boolean, boolean, boolean, boolean, string, GuardOutcome]>([
    [true, false, true, false, "/dashboard", loading],
    [true, true, false, true, "/dashboard", loading],
    [false, false, true, false, "/dashboard", toLogin],
    [false, false, false, true, "/members", toLogin],
    [false, false, true, false, "/onboarding", toLogin],
    [false, true, true, false, "/dashboard", loading],
    [false, true, true, true, "/dashboard", loading],
    [false, true, false, false, "/members", toOnboarding],
    [false, true, false, false, "/settings", toOnboarding],
    [false, true, false, false, "/onboarding", show],
    [false, true, false, true, "/onboarding", show],
    [false, true, false, true, "/members/pending", show],
  ])(
    "session loading %s, signed in %s, organization loading %s, organization %s on %s",
    (sessionLoading, signedIn, organizationLoading, hasOrganization, path, expected) => {
      expect(
        decideGuard({ sessionLoading, signedIn, organizationLoading, hasOrganization, path }),
      ).toEqual(expected);
    },
  );

  it.each<[boolean, string, GuardOutcome]>([
    [false, "/dashboard", { kind: "unknown-organization" }],
    [false, "/onboarding", { kind: "unknown-organization" }],
    [true, "/dashboard", show],
  ])(
    "a failed organization read with organization held %s on %s",
    (hasOrganization, path, expected) => {
      expect(
        decideGuard({
          sessionLoading: false,
          signedIn: true,
          organizationLoading: false,
          hasOrganization,
          organizationUnknown: !hasOrganization,
          path,
        }),
      ).toEqual(expected);
    },
  );
});
