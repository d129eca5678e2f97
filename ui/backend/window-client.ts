// The window's backend client. A page loaded while the program's own backend started has no
// address at first; once the backend answers, the page takes the connection without being
// loaded again and gets a new client, and everything below it starts afresh on that one.
import { useEffect, useState } from "react";
import { backendConnection, onConnectionTaken } from "../host";
import { backend, createBackendClient, type BackendClient } from "./client";

export interface WindowClient {
  client: BackendClient;
  /** Counts the clients the window had: a new one asks for a new tree of screens. */
  generation: number;
}

// The address the window's first client was made with, read in the same module evaluation.
const first = { client: backend, url: backendConnection().url };

export function useWindowClient(): WindowClient {
  const [current, setCurrent] = useState(() => ({ ...first, generation: 0 }));

  useEffect(() => {
    const follow = () =>
      setCurrent((was) => {
        const url = backendConnection().url;
        if (url === was.url) return was;
        return { client: createBackendClient(), generation: was.generation + 1, url };
      });
    const stop = onConnectionTaken(follow);
    // The connection may have been taken before this window listened.
    follow();
    return stop;
  }, []);

  return { client: current.client, generation: current.generation };
}
