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
    expect(headers.get("x-checkin-id")).toBeNull();
  });

  it("adds the door credentials to every kiosk request", async () => {
    const request = captureFetch();
    await createKioskClient(
      { checkinId: "ABC123", pin: "4711" },
      "http://127.0.0.1:9",
      "pk_test",
    ).rpc("toggle_checkin_by_member_number", {});
    const { url, headers } = request();
    expect(url).toBe("http://127.0.0.1:9/rest/v1/rpc/toggle_checkin_by_member_number");
    expect(headers.get("x-checkin-id")).toBe("ABC123");
    expect(headers.get("x-checkin-pin")).toBe("4711");
    expect(headers.get("Authorization")).toBe("Bearer pk_test");
  });

  it("still starts without a publishable key", () => {
    expect(() => createBackendClient("http://127.0.0.1:9", "", "test-no-key")).not.toThrow();
  });
});
