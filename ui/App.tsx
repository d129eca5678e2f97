import { BrowserRouter } from "react-router-dom";
import { BackendProvider } from "./backend/backend-context";
import { OrganizationProvider } from "./backend/organization-state";
import { SessionProvider } from "./backend/session-state";
import { useWindowClient } from "./backend/window-client";
import { AppRoutes } from "./frame/AppRoutes";
import { ConnectionBanner } from "./frame/ConnectionBanner";
import "./frame/frame.css";

export function App() {
  const { client, generation } = useWindowClient();
  return (
    <BackendProvider client={client} key={generation}>
      <SessionProvider>
        <OrganizationProvider>
          <BrowserRouter>
            <ConnectionBanner />
            <AppRoutes />
          </BrowserRouter>
        </OrganizationProvider>
      </SessionProvider>
    </BackendProvider>
  );
}
