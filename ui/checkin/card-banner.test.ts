import { describe, expect, it } from "vitest";
import { failureOf } from "../backend/result";
import { bannerForToggle, bannerText, type CardBanner } from "./card-banner";

describe("banner for a card toggle", () => {
  const ok = (action: unknown) =>
    ({ success: true, first_name: "Anna", last_name: "Albers", action }) as never;

  it.each<[string, Parameters<typeof bannerForToggle>[1], CardBanner]>([
    [
      "unknown member",
      { ok: true, data: { success: false, error: "member_not_found" } },
      { action: "failure", name: "Karte 4711", reason: "Mitglied nicht gefunden" },
    ],
    [
      "unknown event",
      { ok: true, data: { success: false, error: "event_not_found" } },
      { action: "failure", name: "Karte 4711", reason: "Event nicht gefunden" },
    ],
    [
      "server text",
      { ok: true, data: { success: false, error: "Das Event läuft nicht." } },
      { action: "failure", name: "Karte 4711", reason: "Das Event läuft nicht." },
    ],
    [
      "failure without error",
      { ok: true, data: { success: false } },
      { action: "failure", name: "Karte 4711", reason: "Unbekannter Fehler" },
    ],
    [
      "no answer body",
      { ok: true, data: null },
      { action: "failure", name: "Karte 4711", reason: "Unbekannter Fehler" },
    ],
    [
      "request failed",
      failureOf({ message: "TypeError: Failed to fetch" }),
      {
        action: "failure",
        name: "Karte 4711",
        reason: "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.",
      },
    ],
    [
      "request failed without a message",
      failureOf({}),
      { action: "failure", name: "Karte 4711", reason: "Ein unbekannter Fehler ist aufgetreten." },
    ],
    ["checked out", { ok: true, data: ok("out") }, { action: "out", name: "Anna Albers" }],
    ["checked in", { ok: true, data: ok("in") }, { action: "in", name: "Anna Albers" }],
    [
      "any other action counts as in",
      { ok: true, data: ok("weird") },
      { action: "in", name: "Anna Albers" },
    ],
    [
      "missing action counts as in",
      { ok: true, data: ok(undefined) },
      { action: "in", name: "Anna Albers" },
    ],
  ])("%s", (_, outcome, expected) => {
    expect(bannerForToggle("4711", outcome)).toEqual(expected);
  });

  it.each<[CardBanner, string]>([
    [{ action: "failure", name: "Karte 9", reason: "Mitglied nicht gefunden" }, "⚠️ Karte 9"],
    [{ action: "in", name: "Anna Albers" }, "📡 ✅ Eingecheckt: Anna Albers"],
    [{ action: "out", name: "Anna Albers" }, "📡 ↩️ Ausgecheckt: Anna Albers"],
    [
      { action: "info", name: "Neu Gast angelegt – noch NICHT eingecheckt!" },
      "ℹ️ Neu Gast angelegt – noch NICHT eingecheckt!",
    ],
    [{ action: "unreadable" }, "⚠️ Karte nicht lesbar"],
  ])("shows %j as %s", (banner, text) => {
    expect(bannerText(banner)).toBe(text);
  });
});
