import { afterEach, describe, expect, it } from "vitest";
import contract from "../src/host/bridge/bridge_contract.json";
import {
  CARD_FAILURES,
  COMMAND_ARGS,
  demoInfo,
  FakeHostBridge,
  host,
  HOST_EVENTS,
  invokeHost,
  onCardRead,
  onCardUnreadable,
  setFallbackHostBridge,
} from "./host";

afterEach(() => {
  delete window.__TESSARO_HOST__;
  setFallbackHostBridge(new FakeHostBridge());
});

describe("host bridge", () => {
  it("prefers the bridge the host injected over the fallback", async () => {
    const written = {
      success: true,
      message: "ok",
      failure: null,
      memberNumber: null,
      chipUid: "04A1",
    };
    const injected = new FakeHostBridge(() => written);
    const fallback = new FakeHostBridge();
    window.__TESSARO_HOST__ = injected;
    setFallbackHostBridge(fallback);
    await expect(host.writeCard("M-0007")).resolves.toEqual(written);
    expect(injected.calls).toEqual([{ name: "nfc_write", args: { memberNumber: "M-0007" } }]);
    expect(fallback.calls).toEqual([]);
  });

  it("answers card commands with a failure record and listener commands with null without a host", async () => {
    const answer = await invokeHost("nfc_write", { memberNumber: "1" });
    expect(answer).toMatchObject({ success: false, failure: "service_unavailable", chipUid: null });
    expect(await host.startCardListener()).toBeNull();
  });

  it("hands a failing stand-in answer to the caller as a rejection", async () => {
    setFallbackHostBridge(
      new FakeHostBridge(() => {
        throw new Error("Leser getrennt");
      }),
    );
    const answer = host.checkReader();
    await expect(answer).rejects.toThrow("Leser getrennt");
  });

  it("hands card payloads to every subscriber until it unsubscribes, skipping malformed ones", async () => {
    const fake = new FakeHostBridge();
    setFallbackHostBridge(fake);
    const first: string[] = [];
    const second: string[] = [];
    const stopFirst = await onCardRead((p) => first.push(p.member_number));
    await onCardRead((p) => second.push(p.member_number));
    fake.emit("nfc-card-read", { member_number: "1001" });
    fake.emit("nfc-card-read", { member_number: "" });
    fake.emit("nfc-card-read", { number: "x" });
    fake.emit("nfc-card-read", null);
    await stopFirst();
    fake.emit("nfc-card-read", { member_number: "1002" });
    expect(first).toEqual(["1001"]);
    expect(second).toEqual(["1001", "1002"]);
    expect(fake.listenerCount("nfc-card-read")).toBe(1);
  });
});

describe("demo info", () => {
  const access = {
    email: "demo@tessaro.example",
    password: "aB3dE5gH7jK9mN1p",
    checkinId: "K7M2QX",
    checkinPin: "4HPZ",
    organizationId: "org-1",
    eventId: "event-1",
  };
  const card = { available: true, message: "" };

  it.each([
    ["an ordinary start", null, null],
    ["a host without the command", new Error("Unbekannter Befehl: demo_info"), null],
    [
      "the stand-in's card failure",
      { success: false, message: "x", failure: "no_reader", memberNumber: null, chipUid: null },
      null,
    ],
    ["a ready demo", { access, problem: "", card }, { access, problem: "", card }],
    [
      "a demo still starting",
      { access: null, problem: "", card },
      { access: null, problem: "", card },
    ],
    [
      "a demo with a broken access record",
      { access: { ...access, password: "" }, problem: "", card },
      { access: null, problem: "", card },
    ],
  ])("reads %s", async (_case, answer, expected) => {
    setFallbackHostBridge(
      new FakeHostBridge(() => {
        if (answer instanceof Error) throw answer;
        return answer;
      }),
    );
    await expect(demoInfo()).resolves.toEqual(expected);
  });
});

describe("unreadable cards", () => {
  it.each([
    [
      { reason: "Karte ist leer oder nicht beschrieben." },
      "Karte ist leer oder nicht beschrieben.",
    ],
    [{}, ""],
    [undefined, ""],
  ])("hands the host's reason %j to the page", async (payload, expected) => {
    const fake = new FakeHostBridge();
    setFallbackHostBridge(fake);
    const reasons: string[] = [];
    await onCardUnreadable((reason) => reasons.push(reason));
    fake.emit("nfc-card-unreadable", payload);
    expect(reasons).toEqual([expected]);
  });
});

describe("bridge contract", () => {
  it("names the commands, their arguments and the events as the host registers them", () => {
    const hostArgs = Object.fromEntries(
      contract.commands.map((command) => [command.name, Object.keys(command.args ?? {}).sort()]),
    );
    const pageArgs = Object.fromEntries(
      Object.entries(COMMAND_ARGS).map(([name, args]) => [name, [...args].sort()]),
    );
    expect(pageArgs).toEqual(hostArgs);
    expect([...HOST_EVENTS].sort()).toEqual([...contract.events].sort());
    expect([...CARD_FAILURES]).toEqual(contract.cardFailures);
  });
});
