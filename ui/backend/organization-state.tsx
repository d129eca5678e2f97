import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { useBackend } from "./backend-context";
import {
  applyOrganizationAnswer,
  fetchOrganizationOfUser,
  INITIAL_ORGANIZATION_STATE,
  withThemeColor,
  type OrganizationState,
} from "./organization";
import { useSession } from "./session-state";

export interface OrganizationContextValue extends OrganizationState {
  /** Reads the user's organization again; screens stay visible while it runs. */
  loadOrganization: (userId: string) => Promise<void>;
  setThemeColor: (color: string) => void;
}

const OrganizationContext = createContext<OrganizationContextValue | null>(null);

export function OrganizationProvider({ children }: { children: ReactNode }) {
  const client = useBackend();
  const { session } = useSession();
  const [state, setState] = useState<OrganizationState>(INITIAL_ORGANIZATION_STATE);
  // The user the held organization belongs to. Another user signing in on this window
  // must never see, or keep after a failed read, the previous user's organization.
  const owner = useRef<string | null>(null);

  const loadOrganization = useCallback(
    async (userId: string) => {
      const answer = await fetchOrganizationOfUser(client, userId);
      if (owner.current !== userId) return;
      setState((current) => applyOrganizationAnswer(current, answer));
    },
    [client],
  );

  useEffect(() => {
    const userId = session?.user?.id;
    if (!userId) return;
    if (owner.current !== null && owner.current !== userId) setState(INITIAL_ORGANIZATION_STATE);
    owner.current = userId;
    void loadOrganization(userId);
  }, [session, loadOrganization]);

  const setThemeColor = useCallback(
    (color: string) => setState((current) => withThemeColor(current, color)),
    [],
  );

  const value = useMemo(
    () => ({ ...state, loadOrganization, setThemeColor }),
    [state, loadOrganization, setThemeColor],
  );
  return <OrganizationContext.Provider value={value}>{children}</OrganizationContext.Provider>;
}

export function useOrganization(): OrganizationContextValue {
  const value = useContext(OrganizationContext);
  if (!value) throw new Error("useOrganization outside OrganizationProvider");
  return value;
}
