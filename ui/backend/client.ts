// The one backend client of the window, plus the kiosk variant: anonymous, it proves door
// access with the door key that opening the event handed out instead of a signed-in user.
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { backendConnection } from "../host";
import type { Database } from "./database";
import { fetchReportingUnreachable } from "./unreachable";

export type BackendClient = SupabaseClient<Database>;

const typedClient = createClient<Database>;

/** Local-storage key of the signed-in session. */
export const SESSION_STORAGE_KEY = "tessaro-auth";

// supabase-js refuses an empty key; a build made without one still has to start and show
// its screens, and every request then fails with the backend's own error.
const MISSING_KEY = "missing-publishable-key";
// While the program's own backend starts the page has no address yet; it gets one once the
// backend answers, and then a client of its own.
const NO_BACKEND_YET = "http://localhost";

/** `storageKey` lets tests keep their clients apart from the window's own session. */
export function createBackendClient(
  url: string = backendConnection().url,
  key: string = backendConnection().key,
  storageKey: string = SESSION_STORAGE_KEY,
): BackendClient {
  return typedClient(url || NO_BACKEND_YET, key || MISSING_KEY, {
    global: { fetch: fetchReportingUnreachable },
    auth: {
      storageKey,
      persistSession: true,
      // A client without an address must not keep refreshing the stored session beside the
      // one that replaces it: two clients refreshing one session use up its refresh token.
      autoRefreshToken: url !== "",
      detectSessionInUrl: false,
    },
  });
}

export const backend: BackendClient = createBackendClient();

export interface KioskCredentials {
  doorKey: string;
}

/**
 * A client without a user session. With credentials every request carries the door key;
 * without, it can only open a door.
 */
export function createKioskClient(
  credentials: KioskCredentials | null,
  url: string = backendConnection().url || NO_BACKEND_YET,
  key: string = backendConnection().key,
): BackendClient {
  return typedClient(url, key || MISSING_KEY, {
    global: {
      fetch: fetchReportingUnreachable,
      headers: credentials ? { "x-checkin-key": credentials.doorKey } : {},
    },
    auth: {
      storageKey: "tessaro-kiosk",
      persistSession: false,
      autoRefreshToken: false,
      detectSessionInUrl: false,
    },
  });
}
