// Where an office route may lead, decided from the session and organization states.

export interface GuardInputs {
  sessionLoading: boolean;
  signedIn: boolean;
  organizationLoading: boolean;
  hasOrganization: boolean;
  /** The organization could not be read and none is held: whether one exists is unknown. */
  organizationUnknown?: boolean;
  path: string;
}

export type GuardOutcome =
  | { kind: "loading" }
  | { kind: "redirect"; to: "/login" | "/onboarding" }
  | { kind: "unknown-organization" }
  | { kind: "show" };

export function decideGuard({
  sessionLoading,
  signedIn,
  organizationLoading,
  hasOrganization,
  organizationUnknown = false,
  path,
}: GuardInputs): GuardOutcome {
  if (sessionLoading) return { kind: "loading" };
  if (!signedIn) return { kind: "redirect", to: "/login" };
  if (organizationLoading) return { kind: "loading" };
  // Onboarding a user whose organization merely failed to load would create a second one.
  if (!hasOrganization && organizationUnknown) return { kind: "unknown-organization" };
  if (!hasOrganization && path !== "/onboarding") return { kind: "redirect", to: "/onboarding" };
  return { kind: "show" };
}
