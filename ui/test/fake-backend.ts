// A stand-in for the backend client at the unit boundary: records every query and answers
// from a handler, so frame components can be tested without a server.
import type { Session } from "@supabase/supabase-js";
import type { BackendClient } from "../backend/client";

export interface FakeQuery {
  table: string;
  columns?: string;
  options?: { count?: string; head?: boolean };
  filters: Record<string, unknown>;
  single: boolean;
}

export type QueryAnswer = {
  data?: unknown;
  error?: { message: string; code?: string } | null;
  count?: number | null;
};

export function fakeSession(userId = "u1", email = "kassenwart@verein.de"): Session {
  return {
    access_token: `token-${userId}`,
    refresh_token: "r",
    expires_in: 3600,
    token_type: "bearer",
    user: {
      id: userId,
      email,
      app_metadata: {},
      user_metadata: {},
      aud: "authenticated",
      created_at: "",
    },
  };
}

export function createFakeBackend(
  answer: (query: FakeQuery) => QueryAnswer | Promise<QueryAnswer>,
  session: Session | null = null,
) {
  const queries: FakeQuery[] = [];
  const listeners = new Set<(event: string, session: Session | null) => void>();
  let signOutError: { message: string } | null = null;

  // Any other request form the screens use (order, in, insert, ...) is accepted; the
  // answer comes from the handler either way.
  const from = (table: string) => {
    const query: FakeQuery = { table, filters: {}, single: false };
    const known: Record<string, (...args: never[]) => unknown> = {
      select(columns: string, options?: FakeQuery["options"]) {
        query.columns = columns;
        query.options = options;
        return builder;
      },
      eq(column: string, value: unknown) {
        query.filters[column] = value;
        return builder;
      },
      single() {
        query.single = true;
        return builder;
      },
      then(resolve: (value: QueryAnswer) => unknown, reject?: (reason: unknown) => unknown) {
        queries.push(query);
        return Promise.resolve()
          .then(() => answer(query))
          .then((a) => ({ data: null, error: null, count: null, ...a }))
          .then(resolve, reject);
      },
    };
    const builder: object = new Proxy(
      {},
      {
        get(_target, name: string) {
          if (name in known) return known[name];
          return () => builder;
        },
      },
    );
    return builder;
  };

  const auth = {
    getSession: () => Promise.resolve({ data: { session }, error: null }),
    onAuthStateChange(listener: (event: string, session: Session | null) => void) {
      listeners.add(listener);
      return { data: { subscription: { unsubscribe: () => listeners.delete(listener) } } };
    },
    signOut: () => Promise.resolve({ error: signOutError }),
  };

  return {
    client: { from, auth, rpc: () => from("rpc") } as unknown as BackendClient,
    queries,
    notify(event: string, next: Session | null) {
      for (const listener of listeners) listener(event, next);
    },
    failSignOut(error: { message: string } | null) {
      signOutError = error;
    },
  };
}
