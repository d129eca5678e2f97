import { describe, expect, it } from "vitest";
import { connectionOf, describeConnection, formOf, reasonOf } from "./connection-rules";

describe("connection form", () => {
  it.each([
    [
      { choice: "local", url: "https://x.org", key: "k", pairing: "" },
      { mode: "local", url: "", key: "" },
    ],
    [
      { choice: "remote", url: "  https://x.example.org//  ", key: " pk ", pairing: "" },
      { mode: "remote", url: "https://x.example.org", key: "pk" },
    ],
    [
      { choice: "remote", url: "http://127.0.0.1:5000", key: "pk", pairing: "" },
      { mode: "remote", url: "http://127.0.0.1:5000", key: "pk" },
    ],
  ] as const)("%j becomes %j", (form, connection) => {
    expect(connectionOf(form)).toEqual(connection);
  });

  it("starts from the connection in use", () => {
    expect(formOf({ mode: "remote", url: "https://x.org", key: "pk" })).toEqual({
      choice: "remote",
      url: "https://x.org",
      key: "pk",
      pairing: "",
    });
    expect(formOf({ mode: "local", url: "http://127.0.0.1:54321", key: "k" })).toEqual({
      choice: "local",
      url: "",
      key: "",
      pairing: "",
    });
  });

  it("names the connection in use", () => {
    expect(describeConnection({ mode: "local", url: "", key: "" })).toBe(
      "Lokale Datenbank auf diesem Rechner",
    );
    expect(describeConnection({ mode: "remote", url: "https://x.org", key: "pk" })).toBe(
      "Server https://x.org",
    );
  });

  it.each([
    [
      new Error("Die Adresse muss mit https:// beginnen."),
      "Die Adresse muss mit https:// beginnen.",
    ],
    ["Schlüssel fehlt", "Schlüssel fehlt"],
    [undefined, "Unbekannter Fehler"],
  ])("reads the reason of %j", (thrown, reason) => {
    expect(reasonOf(thrown)).toBe(reason);
  });
});
