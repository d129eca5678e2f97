import { describe, expect, it } from "vitest";
import { writeMemberCard } from "./card-writing";
import { cardFailed, cardWritten } from "../test/card-results";

describe("card writing", () => {
  it.each([
    [
      "success with UID stores it",
      () => Promise.resolve(cardWritten("04A1B2C3D4E5F6", "Karte beschrieben.")),
      { phase: "success", status: "Karte beschrieben." },
      ["04A1B2C3D4E5F6"],
    ],
    [
      "success with empty UID stores nothing",
      () => Promise.resolve(cardWritten("", "Karte beschrieben.")),
      { phase: "success", status: "Karte beschrieben." },
      [],
    ],
    [
      "success without UID stores nothing",
      () => Promise.resolve(cardWritten(null)),
      { phase: "success", status: "OK" },
      [],
    ],
    [
      "host refusal shows its message",
      () =>
        Promise.resolve(
          cardFailed("invalid_member_number", "Mitgliedsnummer zu lang (max. 16 Zeichen)."),
        ),
      { phase: "error", status: "Mitgliedsnummer zu lang (max. 16 Zeichen)." },
      [],
    ],
    [
      "a rejected call shows its text",
      () => Promise.reject(new Error("Bridge getrennt")),
      { phase: "error", status: "Bridge getrennt" },
      [],
    ],
    [
      "a rejection without text",
      () => Promise.reject(new Error("")),
      { phase: "error", status: "Unbekannter Fehler" },
      [],
    ],
    [
      "an answer that is no card result",
      () => Promise.resolve(null),
      { phase: "error", status: "Unbekannter Fehler" },
      [],
    ],
  ])("%s", async (_case, write, outcome, stored) => {
    const uids: string[] = [];
    const calls: string[] = [];
    const result = await writeMemberCard(
      "1007",
      (number) => {
        calls.push(number);
        return write();
      },
      (uid) => {
        uids.push(uid);
        return Promise.resolve();
      },
    );
    expect(result).toEqual(outcome);
    expect(uids).toEqual(stored);
    expect(calls).toEqual(["1007"]);
  });
});
