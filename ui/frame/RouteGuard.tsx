import type { ReactNode } from "react";
import { Navigate, useLocation } from "react-router-dom";
import { useOrganization } from "../backend/organization-state";
import { useSession } from "../backend/session-state";
import { decideGuard } from "./guard";
import { LoadingScreen } from "./LoadingScreen";
import { OrganizationUnknownScreen } from "./OrganizationUnknownScreen";

export function RouteGuard({ children }: { children: ReactNode }) {
  const session = useSession();
  const organization = useOrganization();
  const { pathname } = useLocation();
  const outcome = decideGuard({
    sessionLoading: session.loading,
    signedIn: session.user !== null,
    organizationLoading: organization.loading,
    hasOrganization: organization.organization !== null,
    organizationUnknown: organization.loadError !== null,
    path: pathname,
  });
  switch (outcome.kind) {
    case "loading":
      return <LoadingScreen />;
    case "unknown-organization":
      return <OrganizationUnknownScreen message={organization.loadError ?? ""} />;
    case "redirect":
      return <Navigate to={outcome.to} replace />;
    case "show":
      return <>{children}</>;
  }
}
