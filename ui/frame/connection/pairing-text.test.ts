import { describe, expect, it } from "vitest";
import { pairingTextOf, readPairingText } from "./pairing-text";

const PIN = "sha256/cw45m6q784HmAAKMerAFRyU/nSzozr83AlQj+6BQ9rI=";
const TEXT = `tessaro-pairing:1 url=https://tessaro.verein.lan:8443 key=pk_abc pin=${PIN}`;

describe("pairing text", () => {
  it("names a server with its address, key and pin, however it was wrapped", () => {
    const connection = {
      mode: "remote",
      url: "https://tessaro.verein.lan:8443",
      key: "pk_abc",
      pin: PIN,
    };
    for (const text of [TEXT, `  ${TEXT.replaceAll(" ", "\n")}\n`, TEXT.replace("8443", "8443/")])
      expect(readPairingText(text)).toEqual({ ok: true, connection });
    expect(pairingTextOf(connection as never)).toBe(TEXT);
    expect(pairingTextOf({ mode: "remote", url: "https://x.org", key: "pk" })).toBe("");
  });

  it.each([
    ["", "kein Kopplungstext"],
    ["https://tessaro.verein.lan pk_abc", "kein Kopplungstext"],
    [TEXT.replace("pairing:1", "pairing:2"), "kein Kopplungstext"],
    [TEXT.replace(` pin=${PIN}`, ""), "unvollständig"],
    [`${TEXT} pin=${PIN}`, "beschädigt"],
    [`${TEXT} extra`, "beschädigt"],
    [`${TEXT} host=x`, "beschädigt"],
    [TEXT.replace("https://", "http://"), "keine https-Adresse"],
    [TEXT.replace("https://tessaro.verein.lan:8443", "https://a@b.lan"), "keine https-Adresse"],
    [TEXT.replace("tessaro.verein.lan:8443", "tessaro.verein.lan/x?y"), "keine https-Adresse"],
    [TEXT.replace(PIN, PIN.slice(0, -2) + "="), "Schlüssel-Pin"],
    [TEXT.replace(PIN, PIN.replace("sha256", "sha1")), "Schlüssel-Pin"],
  ])("refuses %j in German", (text, problem) => {
    const read = readPairingText(text);
    expect(read.ok).toBe(false);
    if (!read.ok) expect(read.problem).toContain(problem);
  });
});
