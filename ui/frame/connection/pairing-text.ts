// The pairing text a Tessaro server prints (`tessaro-server pair`): one line that names the
// server's address, its publishable key and the pin of its TLS key, e.g.
//   tessaro-pairing:1 url=https://tessaro.verein.lan key=pk_… pin=sha256/…
import type { BackendConnection } from "../../host";

const HEADER = "tessaro-pairing:1";
const PIN = /^sha256\/[A-Za-z0-9+/]{43}=$/;

export type Pairing = { ok: true; connection: BackendConnection } | { ok: false; problem: string };

const refused = (problem: string): Pairing => ({ ok: false, problem });

/** Reads a pasted pairing text; line breaks and blanks a terminal or mail added are ignored. */
export function readPairingText(text: string): Pairing {
  const words = text.trim().split(/\s+/);
  if (words[0] !== HEADER)
    return refused(
      "Das ist kein Kopplungstext. Kopiere die ganze Zeile, die „tessaro-server pair“ auf dem Server ausgibt (sie beginnt mit „tessaro-pairing:1“).",
    );
  const fields = new Map<string, string>();
  for (const word of words.slice(1)) {
    const at = word.indexOf("=");
    const name = at > 0 ? word.slice(0, at) : "";
    if (!["url", "key", "pin"].includes(name) || fields.has(name))
      return refused("Der Kopplungstext ist beschädigt. Kopiere ihn noch einmal vollständig.");
    fields.set(name, word.slice(at + 1));
  }
  const url = (fields.get("url") ?? "").replace(/\/+$/, "");
  const key = fields.get("key") ?? "";
  const pin = fields.get("pin") ?? "";
  if (!url || !key || !pin)
    return refused("Der Kopplungstext ist unvollständig. Kopiere ihn noch einmal vollständig.");
  if (!/^https:\/\/[^/?#@\s]+$/i.test(url))
    return refused(
      "Der Kopplungstext nennt keine https-Adresse. Ein Server im Vereinsnetz wird nur über https gekoppelt.",
    );
  if (!PIN.test(pin))
    return refused("Der Schlüssel-Pin im Kopplungstext ist ungültig. Kopiere ihn noch einmal.");
  return { ok: true, connection: { mode: "remote", url, key, pin } };
}

/** The pairing text of a paired connection, so the screen shows what it was paired with. */
export function pairingTextOf(connection: BackendConnection): string {
  if (connection.mode !== "remote" || !connection.pin) return "";
  return `${HEADER} url=${connection.url} key=${connection.key} pin=${connection.pin}`;
}
