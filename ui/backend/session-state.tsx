import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useState,
  type ReactNode,
} from "react";
import type { Session, User } from "@supabase/supabase-js";
import { useBackend } from "./backend-context";
import { SESSION_STORAGE_KEY } from "./client";

export interface SessionState {
  session: Session | null;
  user: User | null;
  loading: boolean;
}

export interface SessionContextValue extends SessionState {
  signOut: () => Promise<void>;
}

const SessionContext = createContext<SessionContextValue | null>(null);

export function SessionProvider({ children }: { children: ReactNode }) {
  const client = useBackend();
  const [state, setState] = useState<SessionState>({ session: null, user: null, loading: true });

  const setSession = useCallback((session: Session | null) => {
    setState({ session, user: session?.user ?? null, loading: false });
  }, []);

  useEffect(() => {
    let active = true;
    client.auth
      .getSession()
      .then(({ data, error }) => active && setSession(error ? null : data.session))
      .catch(() => active && setSession(null));
    const { data } = client.auth.onAuthStateChange((_event, session) => {
      if (active) setSession(session);
    });
    return () => {
      active = false;
      data.subscription.unsubscribe();
    };
  }, [client, setSession]);

  const signOut = useCallback(async () => {
    let failed: boolean;
    try {
      failed = (await client.auth.signOut({ scope: "global" })).error !== null;
    } catch {
      failed = true;
    }
    // The client keeps the stored session when the backend could not be told; the user
    // asked to leave, so the next start must not sign them in again.
    if (failed) window.localStorage.removeItem(SESSION_STORAGE_KEY);
    setSession(null);
  }, [client, setSession]);

  const value = useMemo(() => ({ ...state, signOut }), [state, signOut]);
  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}

export function useSession(): SessionContextValue {
  const value = useContext(SessionContext);
  if (!value) throw new Error("useSession outside SessionProvider");
  return value;
}
