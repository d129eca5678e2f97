// Where an office route may lead, decided from the session and organization states.

export interface GuardInputs {
  sessionLoading: boolean;
  signedIn: boolean;
  organizationLoading: boolean;
  hasOrganization: boolean;
  path: string;
}

export type GuardOutcome =
  { kind: "loading" } | { kind: "redirect"; to: "/login" | "/onboarding" } | { kind: "show" };

export function decideGuard({
  sessionLoading,
  signedIn,
  organizationLoading,
  hasOrganization,
  path,
}: GuardInputs): GuardOutcome {
  if (sessionLoading) return { kind: "loading" };
  if (!signedIn) return { kind: "redirect", to: "/login" };
  if (organizationLoading) return { kind: "loading" };
  if (!hasOrganization && path !== "/onboarding") return { kind: "redirect", to: "/onboarding" };
  return { kind: "show" };
}
