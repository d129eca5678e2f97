import type { ReactNode } from "react";
import { Sidebar } from "./Sidebar";

export function OfficeLayout({ children }: { children: ReactNode }) {
  return (
    <div className="office-layout">
      <Sidebar />
      <main className="office-layout__content">{children}</main>
    </div>
  );
}
