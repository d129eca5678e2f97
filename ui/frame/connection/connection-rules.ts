// What the connection form turns into, and how a connection is named on screen.
import type { BackendConnection } from "../../host";
import { pairingTextOf, readPairingText, type Pairing } from "./pairing-text";

export type ConnectionChoice = "local" | "remote" | "paired";

export interface ConnectionForm {
  choice: ConnectionChoice;
  url: string;
  key: string;
  /** The pasted pairing text of a server in the association's network. */
  pairing: string;
}

/**
 * The connection the host is asked to check or save; addresses lose blanks and trailing
 * slashes. A paired server comes from its pairing text (`readPairingText`).
 */
export function connectionOf(form: ConnectionForm): BackendConnection {
  if (form.choice === "local") return { mode: "local", url: "", key: "" };
  return { mode: "remote", url: form.url.trim().replace(/\/+$/, ""), key: form.key.trim() };
}

/** What the form names: a connection, or for a pairing text that cannot be one, why not. */
export function chosenConnection(form: ConnectionForm): Pairing {
  return form.choice === "paired"
    ? readPairingText(form.pairing)
    : { ok: true, connection: connectionOf(form) };
}

export function formOf(connection: BackendConnection): ConnectionForm {
  if (connection.mode === "local") return { choice: "local", url: "", key: "", pairing: "" };
  if (connection.pin)
    return { choice: "paired", url: "", key: "", pairing: pairingTextOf(connection) };
  return { choice: "remote", url: connection.url, key: connection.key, pairing: "" };
}

export function describeConnection(connection: BackendConnection): string {
  if (connection.mode === "local") return "Lokale Datenbank auf diesem Rechner";
  return connection.pin ? `Server im Vereinsnetz ${connection.url}` : `Server ${connection.url}`;
}

/** A rejected host call carries its German reason as text or as an error. */
export function reasonOf(thrown: unknown): string {
  if (thrown instanceof Error) return thrown.message;
  return typeof thrown === "string" && thrown !== "" ? thrown : "Unbekannter Fehler";
}
