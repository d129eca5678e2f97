import { createContext, useContext, type ReactNode } from "react";
import { createKioskClient, type BackendClient, type KioskCredentials } from "../backend/client";

/** Without credentials the client can only open a door. */
export type KioskClientFactory = (credentials: KioskCredentials | null) => BackendClient;

// One client per door key: each client brings its own auth helper, and a kiosk reopened
// with the same key should not pile them up.
const clients = new Map<string, BackendClient>();

export const sharedKioskClient: KioskClientFactory = (credentials) => {
  const key = credentials?.doorKey ?? "";
  let client = clients.get(key);
  if (!client) {
    client = createKioskClient(credentials);
    clients.set(key, client);
  }
  return client;
};

const KioskClientContext = createContext<KioskClientFactory>(sharedKioskClient);

/** Lets tests hand the kiosk screens a fake in place of the real kiosk client. */
export function KioskClientProvider({
  factory,
  children,
}: {
  factory: KioskClientFactory;
  children: ReactNode;
}) {
  return <KioskClientContext.Provider value={factory}>{children}</KioskClientContext.Provider>;
}

export function useKioskClientFactory(): KioskClientFactory {
  return useContext(KioskClientContext);
}
