import { describe, expect, it } from "vitest";
import type { LocalBackendStatus } from "../host";
import {
  bannerShownAfter,
  localBackendBanner,
  type LocalBackendBanner,
  type ProbeResult,
} from "./connection-probe";

describe("connection banner after a probe", () => {
  it.each<[string, ProbeResult, boolean]>([
    ["rows", { answered: { error: null } }, false],
    ["no answer", { answered: { error: { message: "TypeError: Failed to fetch" } } }, true],
    [
      "permission refused",
      { answered: { error: { message: "permission denied for table events" } } },
      false,
    ],
    ["missing key", { answered: { error: { message: "Invalid API key" } } }, false],
    ["server error", { answered: { error: { message: "internal error", code: "500" } } }, false],
    ["error without message", { answered: { error: {} } }, false],
    ["probe raised", { thrown: new Error("boom") }, true],
  ])("%s", (_, result, shown) => {
    expect(bannerShownAfter(result)).toBe(shown);
  });
});

describe("connection banner and the program's own backend", () => {
  const status = (state: LocalBackendStatus["state"], text = ""): LocalBackendStatus => ({
    state,
    step: 2,
    steps: 5,
    text,
  });
  const reason = "Die lokale Datenbank konnte nicht gestartet werden: Port belegt";
  it.each<[string, LocalBackendStatus | null, boolean, LocalBackendBanner]>([
    ["first start, host not yet asked", null, false, { kind: "wait" }],
    ["first start under way", status("starting"), false, { kind: "wait" }],
    ["started, page about to be loaded afresh", status("ready"), false, { kind: "wait" }],
    ["start failed", status("failed", reason), false, { kind: "failed", reason }],
    [
      "start failed without a reason",
      status("failed"),
      false,
      { kind: "failed", reason: "Die lokale Datenbank konnte nicht gestartet werden." },
    ],
    ["page loaded on the running backend", null, true, { kind: "probe" }],
    ["backend restarting after a restore", status("starting"), true, { kind: "wait" }],
    ["backend running again", status("ready"), true, { kind: "probe" }],
    ["restart failed", status("failed", reason), true, { kind: "failed", reason }],
    ["a server instead", status("remote"), true, { kind: "probe" }],
  ])("%s", (_, given, hasAddress, expected) => {
    expect(localBackendBanner(given, hasAddress)).toEqual(expected);
  });
});
