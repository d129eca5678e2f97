import { createContext, useContext, type ReactNode } from "react";
import { backend, type BackendClient } from "./client";

const BackendContext = createContext<BackendClient>(backend);

/** Hands screens the window's backend client; tests put a fake in its place. */
export function BackendProvider({
  client,
  children,
}: {
  client: BackendClient;
  children: ReactNode;
}) {
  return <BackendContext.Provider value={client}>{children}</BackendContext.Provider>;
}

export function useBackend(): BackendClient {
  return useContext(BackendContext);
}
