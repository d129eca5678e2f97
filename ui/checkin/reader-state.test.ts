import { describe, expect, it } from "vitest";
import { NO_HOST_MESSAGE } from "../host";
import { cardFailed } from "../test/card-results";
import {
  READER_UNKNOWN,
  readerStateFrom,
  readerStateLine,
  type ReaderState,
  type ReaderStateLine,
} from "./reader-state";

describe("the reader state line of the door", () => {
  const absent: ReaderState = { kind: "absent", problem: "no_reader" };
  const noReaderLine: ReaderStateLine = {
    tone: "warning",
    text: "⚠️ Kein Kartenleser angeschlossen.",
    detail: "Kartenleser anschließen – er wird dann von selbst erkannt.",
  };
  it.each<[string, ReaderState, boolean, ReturnType<typeof readerStateLine>]>([
    [
      "reader answers, listener runs",
      { kind: "present" },
      true,
      { tone: "active", text: "📡 NFC aktiv" },
    ],
    ["reader answers, listener paused for a card write", { kind: "present" }, false, null],
    ["no answer yet", READER_UNKNOWN, true, null],
    ["no reader while the listener runs", absent, true, noReaderLine],
    ["no reader while the listener is paused", absent, false, noReaderLine],
  ])("%s", (_case, reader, active, line) => {
    expect(readerStateLine(reader, active)).toEqual(line);
  });
});

describe("the door's German line for each answer of the host's reader check", () => {
  const SERVICE = [
    "⚠️ Kartendienst läuft nicht",
    "Kartenleser anschließen und Kartendienst starten (Linux: pcscd, Windows: Dienst „Smartcard“).",
  ];
  const FAULT = ["⚠️ Kartenleser antwortet nicht", "Kartenleser abziehen und wieder anschließen."];
  const NOT_READY = [
    "⚠️ Kartenleser nicht bereit",
    "Kartenleser abziehen und wieder anschließen; hilft das nicht, Tessaro neu starten.",
  ];
  it.each<[string, Parameters<typeof readerStateFrom>, string[]]>([
    [
      "no reader",
      [cardFailed("no_reader", "Kein Kartenleser angeschlossen.")],
      [
        "⚠️ Kein Kartenleser angeschlossen.",
        "Kartenleser anschließen – er wird dann von selbst erkannt.",
      ],
    ],
    [
      "service not running",
      [
        cardFailed(
          "service_unavailable",
          "PC/SC Dienst nicht verfügbar: The Smart card resource manager is not running",
        ),
      ],
      SERVICE,
    ],
    [
      "service without a context for another reason",
      [
        cardFailed(
          "service_unavailable",
          "PC/SC Dienst nicht verfügbar: Not enough memory available to complete this command",
        ),
      ],
      SERVICE,
    ],
    [
      "service shut down while the readers were listed",
      [
        cardFailed(
          "service_unavailable",
          "Fehler beim Lesen der Kartenleser: The Smart card resource manager has shut down",
        ),
      ],
      SERVICE,
    ],
    [
      "readers could not be listed",
      [
        cardFailed(
          "reader_error",
          "Fehler beim Lesen der Kartenleser: An internal communications error has been detected",
        ),
      ],
      FAULT,
    ],
    [
      "no host in a plain browser",
      [cardFailed("no_reader", NO_HOST_MESSAGE)],
      [
        "⚠️ Kein Kartenleser in diesem Fenster",
        "Karten liest nur das Tessaro-Programm; hier bitte von Hand einchecken.",
      ],
    ],
    [
      "no bridge at all",
      [null, undefined],
      [
        "⚠️ Kein Kartenleser in diesem Fenster",
        "Karten liest nur das Tessaro-Programm; hier bitte von Hand einchecken.",
      ],
    ],
    ["a refused command", [null, new Error("Unknown command")], NOT_READY],
    ["a reader held by another program", [cardFailed("reader_busy", "belegt")], NOT_READY],
  ])("%s", (_case, args, [text, detail]) => {
    expect(readerStateLine(readerStateFrom(...args), true)).toEqual({
      tone: "warning",
      text,
      detail,
    });
  });

  it("a reader that answers needs no line beyond the active listener", () => {
    const found = readerStateFrom({
      success: true,
      message: "Kartenleser gefunden: ACS ACR122U",
      failure: null,
      memberNumber: null,
      chipUid: null,
    });
    expect(found).toEqual({ kind: "present" });
    expect(readerStateLine(found, true)).toEqual({ tone: "active", text: "📡 NFC aktiv" });
  });
});
