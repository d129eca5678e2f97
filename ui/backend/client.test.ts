import { afterEach, describe, expect, it, vi } from "vitest";
import { createBackendClient, createKioskClient } from "./client";

afterEach(() => vi.unstubAllGlobals());

function captureFetch() {
  const fetch = vi.fn<typeof globalThis.fetch>(() =>
    Promise.resolve(
      new Response("[]", { status: 200, headers: { "Content-Type": "application/json" } }),
    ),
  );
  vi.stubGlobal("fetch", fetch);
  return () => {
    const [url, init] = fetch.mock.calls[0] as [string, RequestInit];
    return { url: String(url), headers: new Headers(init.headers) };
  };
}

// Every test's client keeps its session under its own key: clients sharing one would share
// a session, and the window's own client is already made when this module loads.
describe("backend clients", () => {
  it("sends the publishable key as key and bearer when nobody is signed in", async () => {
    const request = captureFetch();
    await createBackendClient("http://127.0.0.1:9", "pk_test", "test-anonymous")
      .from("events")
      .select("id")
      .limit(1);
    const { url, headers } = request();
    expect(url).toBe("http://127.0.0.1:9/rest/v1/events?select=id&limit=1");
    expect(headers.get("apikey")).toBe("pk_test");
    expect(headers.get("Authorization")).toBe("Bearer pk_test");
    expect(headers.get("x-checkin-key")).toBeNull();
  });

  it("adds the door key to every kiosk request, and only the key", async () => {
    const request = captureFetch();
    await createKioskClient({ doorKey: "ab12" }, "http://127.0.0.1:9", "pk_test").rpc(
      "toggle_checkin_by_member_number",
      { p_event_id: "e1", p_member_number: "1001" },
    );
    const { url, headers } = request();
    expect(url).toBe("http://127.0.0.1:9/rest/v1/rpc/toggle_checkin_by_member_number");
    expect(headers.get("x-checkin-key")).toBe("ab12");
    expect(headers.get("x-checkin-id")).toBeNull();
    expect(headers.get("x-checkin-pin")).toBeNull();
    expect(headers.get("Authorization")).toBe("Bearer pk_test");
  });

  it("still starts without a publishable key", () => {
    expect(() => createBackendClient("http://127.0.0.1:9", "", "test-no-key")).not.toThrow();
  });
});
