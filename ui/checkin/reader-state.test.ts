import { describe, expect, it } from "vitest";
import { NO_HOST_MESSAGE } from "../host";
import { READER_UNKNOWN, readerStateFrom, readerStateLine, type ReaderState } from "./reader-state";

describe("the reader state line of the door", () => {
  const absent: ReaderState = { kind: "absent", message: "Kein Kartenleser angeschlossen." };
  it.each<[string, ReaderState, boolean, ReturnType<typeof readerStateLine>]>([
    [
      "reader answers, listener runs",
      { kind: "present" },
      true,
      { tone: "active", text: "📡 NFC aktiv" },
    ],
    ["reader answers, listener paused for a card write", { kind: "present" }, false, null],
    ["no answer yet", READER_UNKNOWN, true, null],
    [
      "no reader while the listener runs",
      absent,
      true,
      { tone: "warning", text: "⚠️ Kein Kartenleser", detail: "Kein Kartenleser angeschlossen." },
    ],
    [
      "no reader while the listener is paused",
      absent,
      false,
      { tone: "warning", text: "⚠️ Kein Kartenleser", detail: "Kein Kartenleser angeschlossen." },
    ],
  ])("%s", (_case, reader, active, line) => {
    expect(readerStateLine(reader, active)).toEqual(line);
  });
});

describe("the reader state from the reader check", () => {
  it.each<[string, Parameters<typeof readerStateFrom>, ReaderState]>([
    [
      "a reader",
      [{ success: true, message: "Kartenleser gefunden: ACS ACR122U", uid: null }],
      { kind: "present" },
    ],
    [
      "no reader",
      [{ success: false, message: "Kein Kartenleser angeschlossen.", uid: null }],
      { kind: "absent", message: "Kein Kartenleser angeschlossen." },
    ],
    [
      "service down",
      [{ success: false, message: "PC/SC Dienst nicht verfügbar: Dienst läuft nicht", uid: null }],
      { kind: "absent", message: "PC/SC Dienst nicht verfügbar: Dienst läuft nicht" },
    ],
    [
      "a refused command",
      [null, new Error("Befehl abgelehnt")],
      { kind: "absent", message: "Befehl abgelehnt" },
    ],
    ["no host at all", [null, undefined], { kind: "absent", message: NO_HOST_MESSAGE }],
  ])("%s", (_case, args, state) => {
    expect(readerStateFrom(...args)).toEqual(state);
  });
});
