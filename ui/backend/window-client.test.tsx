import { afterEach, describe, expect, it } from "vitest";
import { act, render, screen } from "@testing-library/react";
import { setFallbackConnection } from "../host";
import type { BackendClient } from "./client";
import { useWindowClient } from "./window-client";

const STARTING = { mode: "local" as const, url: "", key: "" };
const STARTED = { mode: "local" as const, url: "http://127.0.0.1:54321", key: "pk_local" };

const clients: BackendClient[] = [];

function Probe() {
  const { client, generation } = useWindowClient();
  clients.push(client);
  // The client's own address, as its requests will use it.
  const url = (client as unknown as { supabaseUrl: unknown }).supabaseUrl;
  return <output>{`${generation} ${String(url)}`}</output>;
}

const taken = () =>
  act(() => {
    window.dispatchEvent(new Event("tessaro:connection-taken"));
  });

afterEach(() => {
  clients.length = 0;
  setFallbackConnection({ mode: "local", url: "http://localhost", key: "" });
});

// The window's first client is made when its module loads, with whatever address the page had.
describe("the window's backend client", () => {
  it("is replaced once the page takes the own backend's address, and only then", () => {
    setFallbackConnection(STARTING);
    render(<Probe />);
    const first = clients.at(-1);
    const shown = () => screen.getByRole("status").textContent ?? "";
    const generation = Number(shown().split(" ")[0]);
    taken();
    expect(clients.at(-1)).toBe(first);

    setFallbackConnection(STARTED);
    taken();
    expect(shown()).toBe(`${generation + 1} http://127.0.0.1:54321`);
    const second = clients.at(-1);
    expect(second).not.toBe(first);

    taken();
    expect(clients.at(-1)).toBe(second);
    expect(shown()).toBe(`${generation + 1} http://127.0.0.1:54321`);
  });

  it("follows an address taken before the window listened", () => {
    setFallbackConnection(STARTED);
    render(<Probe />);
    expect(screen.getByRole("status")).toHaveTextContent(/ http:\/\/127\.0\.0\.1:54321$/);
  });
});
