import { BrowserRouter } from "react-router-dom";
import { OrganizationProvider } from "./backend/organization-state";
import { SessionProvider } from "./backend/session-state";
import { AppRoutes } from "./shell/AppRoutes";
import { ConnectionBanner } from "./shell/ConnectionBanner";
import "./shell/shell.css";

export function App() {
  return (
    <SessionProvider>
      <OrganizationProvider>
        <BrowserRouter>
          <ConnectionBanner />
          <AppRoutes />
        </BrowserRouter>
      </OrganizationProvider>
    </SessionProvider>
  );
}
