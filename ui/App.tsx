import { BrowserRouter } from "react-router-dom";
import { OrganizationProvider } from "./backend/organization-state";
import { SessionProvider } from "./backend/session-state";
import { AppRoutes } from "./frame/AppRoutes";
import { ConnectionBanner } from "./frame/ConnectionBanner";
import "./frame/frame.css";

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
