// What the connection form turns into, and how a connection is named on screen.
import type { BackendConnection } from "../../host";

export type ConnectionChoice = "local" | "remote";

export interface ConnectionForm {
  choice: ConnectionChoice;
  url: string;
  key: string;
}

/** The connection the host is asked to check or save; addresses lose blanks and trailing slashes. */
export function connectionOf(form: ConnectionForm): BackendConnection {
  if (form.choice === "local") return { mode: "local", url: "", key: "" };
  return { mode: "remote", url: form.url.trim().replace(/\/+$/, ""), key: form.key.trim() };
}

export function formOf(connection: BackendConnection): ConnectionForm {
  return connection.mode === "remote"
    ? { choice: "remote", url: connection.url, key: connection.key }
    : { choice: "local", url: "", key: "" };
}

export function describeConnection(connection: BackendConnection): string {
  return connection.mode === "remote"
    ? `Server ${connection.url}`
    : "Lokale Datenbank auf diesem Rechner";
}

/** A rejected host call carries its German reason as text or as an error. */
export function reasonOf(thrown: unknown): string {
  if (thrown instanceof Error) return thrown.message;
  return typeof thrown === "string" && thrown !== "" ? thrown : "Unbekannter Fehler";
}
