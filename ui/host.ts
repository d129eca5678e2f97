// The UI's only way to reach the native host. The host injects `window.__TESSARO_HOST__`
// before any page script runs; in a plain browser a replaceable fake stands in.

/** The kinds a card operation may fail with, as the host names them. */
export const CARD_FAILURES = [
  "service_unavailable",
  "reader_error",
  "no_reader",
  "reader_busy",
  "no_card",
  "timeout",
  "card_lost",
  "card_refused",
  "empty_card",
  "invalid_member_number",
] as const;

export type CardFailure = (typeof CARD_FAILURES)[number];

export interface CardResult {
  success: boolean;
  /** German, shown to the user unchanged. */
  message: string;
  /** What ended a failed operation; null on success. */
  failure: CardFailure | null;
  /** After a read: the number written on the card. */
  memberNumber: string | null;
  /** After a write: the chip's own UID, also when the write broke off once it was known. */
  chipUid: string | null;
}

export interface NfcCardReadPayload {
  member_number: string;
}

/** The backend the window talks to, as the host hands it to the page at load. */
export interface BackendConnection {
  mode: "local" | "remote";
  /** Empty while the local backend is still starting. */
  url: string;
  key: string;
  /** A server paired by its pairing text: the pin of its TLS key ("sha256/…"). */
  pin?: string;
}

export interface ConnectionCheck {
  ok: boolean;
  message: string;
}

/** How far the program's own backend has come; `remote` when the window uses a server. */
export interface LocalBackendStatus {
  state: "starting" | "ready" | "failed" | "remote";
  step: number;
  steps: number;
  text: string;
  /** Once ready: where it answers and its key. */
  url?: string;
  key?: string;
}

/** What the settings show of the local register's backups. */
export interface BackupStatus {
  /** Backups exist only for the program's own backend. */
  local: boolean;
  last: { time: string; file: string } | null;
  /** The newest attempt failed (the automatic one at the end of a session, say). */
  failure: { time: string; message: string } | null;
}

export type BackupCreated =
  | { state: "cancelled" }
  | { state: "saved"; file: string; name: string; time: string }
  | { state: "failed"; message: string };

/** The backup file the user chose in the host's dialog, checked before anything changes. */
export type BackupChoice =
  | { state: "cancelled" }
  | { state: "refused"; name: string; message: string }
  | { state: "chosen"; name: string; choice: string }
  | { state: "failed"; message: string };

export type BackupRestored =
  { state: "restored"; name: string; kept?: string } | { state: "failed"; message: string };

/** The way into the demo organization a `--seed-demo` start created. */
export interface DemoAccess {
  email: string;
  password: string;
  checkinId: string;
  checkinPin: string;
  organizationId: string;
  eventId: string;
}

/** What a demo start offers; the host answers null to a start without the demo. */
export interface DemoInfo {
  /** Null while the local backend still starts, or when `problem` says why there is none. */
  access: DemoAccess | null;
  problem: string;
  /** Whether the door can lay the virtual demo card, and otherwise what to install. */
  card: { available: boolean; message: string };
}

export type DemoCardRequest =
  { action: "present"; memberNumber: string } | { action: "blank" } | { action: "remove" };

export interface DemoCardResult {
  success: boolean;
  message: string;
}

/** A movement the door made while the server could not be reached, as the page hands it over. */
export interface DoorMovement {
  /** Random, so the server takes each movement once however often it is sent. */
  id: string;
  memberNumber: string;
  /** As the door saw it. */
  direction: "in" | "out";
  /** The door's clock, corrected by its offset against the server; ISO 8601 UTC. */
  at: string;
  source: "card" | "hand";
  door: string;
}

/** A movement as the journal keeps it on the disk. */
export interface JournalLine {
  id: string;
  event: string;
  member_number: string;
  direction: "in" | "out";
  at: string;
  source: "card" | "hand";
  door: string;
}

export type JournalAppended = { saved: true; waiting: number } | { saved: false; message: string };

export interface JournalContent {
  movements: JournalLine[];
  /** Lines that could not be read (broken off by a power cut) and were skipped. */
  damaged: number;
}

export type JournalRemoved =
  { removed: true; waiting: number } | { removed: false; message: string };

export type Unlisten = () => Promise<void> | void;

export interface HostBridge {
  invoke: (name: string, args?: object) => Promise<unknown>;
  listen: (event: string, handler: (event: { payload: unknown }) => void) => Promise<Unlisten>;
}

interface Commands {
  nfc_check_reader: { args: undefined; answer: CardResult };
  nfc_scan: { args: undefined; answer: CardResult };
  nfc_scan_once: { args: undefined; answer: CardResult };
  nfc_write: { args: { memberNumber: string }; answer: CardResult };
  start_nfc_listener: { args: undefined; answer: null };
  stop_nfc_listener: { args: undefined; answer: null };
  backend_connection: { args: undefined; answer: BackendConnection };
  check_connection: { args: BackendConnection; answer: ConnectionCheck };
  save_connection: { args: BackendConnection; answer: null };
  local_backend_status: { args: undefined; answer: LocalBackendStatus };
  backup_status: { args: undefined; answer: BackupStatus };
  create_backup: { args: undefined; answer: BackupCreated };
  choose_backup_file: { args: undefined; answer: BackupChoice };
  restore_backup: { args: { choice: string }; answer: BackupRestored };
  demo_info: { args: undefined; answer: DemoInfo | null };
  demo_card: { args: DemoCardRequest; answer: DemoCardResult };
  door_journal_append: {
    args: { eventId: string; movement: DoorMovement };
    answer: JournalAppended;
  };
  door_journal_read: { args: { eventId: string }; answer: JournalContent };
  door_journal_remove: { args: { eventId: string; ids: string[] }; answer: JournalRemoved };
  /** The bridge script's: links that leave the window, downloads the page cannot save. */
  open_url: { args: { url: string }; answer: null };
  save_download: { args: { fileName: string; data: string }; answer: null };
}

export type CommandName = keyof Commands;

/**
 * The argument names of every command, as the host registers them. A contract test holds
 * this and the host's list (src/host/bridge/bridge_contract.json) together.
 */
export const COMMAND_ARGS = {
  nfc_check_reader: [],
  nfc_scan: [],
  nfc_scan_once: [],
  nfc_write: ["memberNumber"],
  start_nfc_listener: [],
  stop_nfc_listener: [],
  backend_connection: [],
  check_connection: ["mode", "url", "key", "pin"],
  save_connection: ["mode", "url", "key", "pin"],
  local_backend_status: [],
  backup_status: [],
  create_backup: [],
  choose_backup_file: [],
  restore_backup: ["choice"],
  demo_info: [],
  demo_card: ["action", "memberNumber"],
  door_journal_append: ["eventId", "movement"],
  door_journal_read: ["eventId"],
  door_journal_remove: ["eventId", "ids"],
  open_url: ["url"],
  save_download: ["fileName", "data"],
} as const satisfies Record<CommandName, readonly string[]>;

/** What the host tells the page without being asked. */
export const HOST_EVENTS = [
  "nfc-card-read",
  "nfc-card-unreadable",
  "backup-progress",
  "download-finished",
  "local-backend",
] as const;

export type HostEventName = (typeof HOST_EVENTS)[number];

declare global {
  interface Window {
    __TESSARO_HOST__?: HostBridge;
    __TESSARO_CONNECTION__?: BackendConnection;
  }
}

export const NO_HOST_MESSAGE = "Kartenleser ist in dieser Umgebung nicht verfügbar.";

const NO_HOST_CARD_RESULT: CardResult = {
  success: false,
  message: NO_HOST_MESSAGE,
  failure: "service_unavailable",
  memberNumber: null,
  chipUid: null,
};

/** Stands in for the host where there is none: card commands fail, events can be emitted. */
export class FakeHostBridge implements HostBridge {
  private handlers = new Map<string, Set<(event: { payload: unknown }) => void>>();
  readonly calls: Array<{ name: string; args?: object }> = [];

  constructor(
    private answer: (name: string, args?: object) => unknown = (name) =>
      name.endsWith("_listener") ? null : NO_HOST_CARD_RESULT,
  ) {}

  setAnswer(answer: (name: string, args?: object) => unknown): void {
    this.answer = answer;
  }

  invoke(name: string, args?: object): Promise<unknown> {
    this.calls.push({ name, args });
    // An answer that throws reaches the caller as a rejection, as a failed host command does.
    return new Promise((resolve) => resolve(this.answer(name, args)));
  }

  listen(event: string, handler: (event: { payload: unknown }) => void): Promise<Unlisten> {
    const set = this.handlers.get(event) ?? new Set();
    set.add(handler);
    this.handlers.set(event, set);
    return Promise.resolve(() => {
      set.delete(handler);
    });
  }

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.handlers.get(event) ?? [])]) handler({ payload });
  }

  listenerCount(event: string): number {
    return this.handlers.get(event)?.size ?? 0;
  }
}

let fallback: HostBridge = new FakeHostBridge();

/** Outside the host there is no backend: requests fail until a test provides one. */
let fallbackConnection: BackendConnection = { mode: "local", url: "http://localhost", key: "" };

export function setFallbackConnection(connection: BackendConnection): void {
  fallbackConnection = connection;
}

/** The backend connection the host gave this page when it loaded. */
export function backendConnection(): BackendConnection {
  return (typeof window !== "undefined" && window.__TESSARO_CONNECTION__) || fallbackConnection;
}

const CONNECTION_TAKEN = "tessaro:connection-taken";

/**
 * A page loaded while the program's own backend started takes the connection once the
 * backend answers (the host's script does, and then tells the window); `handler` hears of it.
 */
export function onConnectionTaken(handler: () => void): () => void {
  window.addEventListener(CONNECTION_TAKEN, handler);
  return () => window.removeEventListener(CONNECTION_TAKEN, handler);
}

/** Replaces the stand-in used when the page runs outside the host (tests, plain browser). */
export function setFallbackHostBridge(bridge: HostBridge): void {
  fallback = bridge;
}

function bridge(): HostBridge {
  return (typeof window !== "undefined" && window.__TESSARO_HOST__) || fallback;
}

export function hasNativeHost(): boolean {
  return typeof window !== "undefined" && window.__TESSARO_HOST__ !== undefined;
}

export function invokeHost<K extends CommandName>(
  name: K,
  ...args: Commands[K]["args"] extends undefined ? [] : [Commands[K]["args"]]
): Promise<Commands[K]["answer"]> {
  return bridge().invoke(name, args[0]) as Promise<Commands[K]["answer"]>;
}

export const host = {
  writeCard: (memberNumber: string) => invokeHost("nfc_write", { memberNumber }),
  checkReader: () => invokeHost("nfc_check_reader"),
  startCardListener: () => invokeHost("start_nfc_listener"),
  stopCardListener: () => invokeHost("stop_nfc_listener"),
  checkConnection: (connection: BackendConnection) => invokeHost("check_connection", connection),
  /** The host writes the setting and loads the page afresh on the new connection. */
  saveConnection: (connection: BackendConnection) => invokeHost("save_connection", connection),
  localBackendStatus: () => invokeHost("local_backend_status"),
  backupStatus: () => invokeHost("backup_status"),
  /** The host asks for the folder; the file's name is its own. */
  createBackup: () => invokeHost("create_backup"),
  /** The host asks for the file and checks it; nothing is restored yet. */
  chooseBackupFile: () => invokeHost("choose_backup_file"),
  /** Replaces the register with the checked choice; the backend restarts meanwhile. */
  restoreBackup: (choice: string) => invokeHost("restore_backup", { choice }),
  /** Lays the door's virtual demo card on the reader, or takes it away. */
  demoCard: (request: DemoCardRequest) => invokeHost("demo_card", request),
};

const isText = (value: unknown): value is string => typeof value === "string";

function demoAccessFrom(value: unknown): DemoAccess | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  const keys = ["email", "password", "checkinId", "checkinPin", "organizationId", "eventId"];
  return keys.every((key) => isText(v[key]) && v[key] !== "") ? (v as unknown as DemoAccess) : null;
}

/**
 * The demo start's facts, or null for an ordinary start. A host without the command, or
 * with an answer of another shape, counts as an ordinary start: the demo never shows by mistake.
 */
export async function demoInfo(): Promise<DemoInfo | null> {
  const answer: unknown = await invokeHost("demo_info").catch(() => null);
  if (!answer || typeof answer !== "object") return null;
  const a = answer as Record<string, unknown>;
  const card = a.card as Record<string, unknown> | undefined;
  if (!("access" in a) || !card || typeof card.available !== "boolean") return null;
  return {
    access: demoAccessFrom(a.access),
    problem: isText(a.problem) ? a.problem : "",
    card: { available: card.available, message: isText(card.message) ? card.message : "" },
  };
}

/** Follows the start of the program's own backend. */
export async function onLocalBackend(
  handler: (status: LocalBackendStatus) => void,
): Promise<() => Promise<void>> {
  const unlisten = await bridge().listen("local-backend", (event) => {
    const status = event?.payload as LocalBackendStatus | undefined;
    if (status && typeof status.state === "string") handler(status);
  });
  return async () => {
    await unlisten();
  };
}

/** Subscribes to cards laid on the reader; resolves to the unsubscribe operation. */
export async function onCardRead(
  handler: (payload: NfcCardReadPayload) => void,
): Promise<() => Promise<void>> {
  const unlisten = await bridge().listen("nfc-card-read", (event) => {
    const payload = event?.payload as Partial<NfcCardReadPayload> | undefined;
    if (payload && typeof payload.member_number === "string" && payload.member_number !== "") {
      handler({ member_number: payload.member_number });
    }
  });
  return async () => {
    await unlisten();
  };
}

/** Subscribes to one of the host's events; resolves to the unsubscribe operation. */
export async function listenHost(
  event: HostEventName,
  handler: (payload: unknown) => void,
): Promise<() => Promise<void>> {
  const unlisten = await bridge().listen(event, (message) => handler(message?.payload));
  return async () => {
    await unlisten();
  };
}

/**
 * Subscribes to cards that lay on the reader but gave no member number; `reason` is the
 * host's German explanation, "" when it gave none.
 */
export function onCardUnreadable(handler: (reason: string) => void): Promise<() => Promise<void>> {
  return listenHost("nfc-card-unreadable", (payload) => {
    const reason = (payload as { reason?: unknown } | undefined)?.reason;
    handler(typeof reason === "string" ? reason : "");
  });
}
