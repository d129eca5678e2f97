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
  applyAnswerToHeldState,
  INITIAL_HELD_STATE,
  type HeldOrganizationState,
} from "./held-organization";
import { fetchOrganizationOfUser, withThemeColor } from "./organization";
import { useSession } from "./session-state";

export interface OrganizationContextValue extends HeldOrganizationState {
  /** Reads the user's organization again; screens stay visible while it runs. */
  loadOrganization: (userId: string) => Promise<void>;
  setThemeColor: (color: string) => void;
  /** Reads the signed-in user's organization again after a failed read. */
  retryOrganization: () => Promise<void>;
}

const MEMBERSHIP_RECHECK_MS = 15_000;

const OrganizationContext = createContext<OrganizationContextValue | null>(null);

export function OrganizationProvider({ children }: { children: ReactNode }) {
  const client = useBackend();
  const { session } = useSession();
  const [state, setState] = useState<HeldOrganizationState>(INITIAL_HELD_STATE);
  // The user the held organization belongs to. Another user signing in on this window
  // must never see, or keep after a failed read, the previous user's organization.
  const owner = useRef<string | null>(null);

  const loadOrganization = useCallback(
    async (userId: string) => {
      const answer = await fetchOrganizationOfUser(client, userId);
      if (owner.current !== userId) return;
      setState((current) => applyAnswerToHeldState(current, answer));
    },
    [client],
  );

  useEffect(() => {
    const userId = session?.user?.id;
    if (!userId) return;
    if (owner.current !== null && owner.current !== userId) setState(INITIAL_HELD_STATE);
    owner.current = userId;
    void loadOrganization(userId);
  }, [session, loadOrganization]);

  const setThemeColor = useCallback(
    (color: string) => setState((current) => ({ ...current, ...withThemeColor(current, color) })),
    [],
  );

  // A colleague removed by the board loses the organization's data at once; reading the
  // link again now and then, and whenever the window comes back, takes the window along.
  useEffect(() => {
    const recheck = () => {
      if (owner.current !== null && document.visibilityState !== "hidden") {
        void loadOrganization(owner.current);
      }
    };
    const timer = window.setInterval(recheck, MEMBERSHIP_RECHECK_MS);
    window.addEventListener("focus", recheck);
    document.addEventListener("visibilitychange", recheck);
    return () => {
      window.clearInterval(timer);
      window.removeEventListener("focus", recheck);
      document.removeEventListener("visibilitychange", recheck);
    };
  }, [loadOrganization]);

  const retryOrganization = useCallback(async () => {
    if (owner.current !== null) await loadOrganization(owner.current);
  }, [loadOrganization]);

  const value = useMemo(
    () => ({ ...state, loadOrganization, setThemeColor, retryOrganization }),
    [state, loadOrganization, setThemeColor, retryOrganization],
  );
  return <OrganizationContext.Provider value={value}>{children}</OrganizationContext.Provider>;
}

export function useOrganization(): OrganizationContextValue {
  const value = useContext(OrganizationContext);
  if (!value) throw new Error("useOrganization outside OrganizationProvider");
  return value;
}
