import type { ReactNode } from "react";
import { useBackend } from "../backend/backend-context";
import { useOrganization } from "../backend/organization-state";
import { useMaintenancePass } from "../events/maintenance-pass";
import { Sidebar } from "./Sidebar";

export function OfficeLayout({ children }: { children: ReactNode }) {
  useMaintenancePass(useBackend(), useOrganization().organization?.id ?? null);
  return (
    <div className="office-layout">
      <Sidebar />
      <main className="office-layout__content">{children}</main>
    </div>
  );
}
