import { readFileSync } from "node:fs";
import { access, mkdir } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

// The host bridge as a page sees it, scripted by the test: it checks command arguments
// like the real host, lets the test lay a card and decide what writing a card answers.
// A reader answers unless the test pulls it; a card placed with placeCard lies on the
// reader and is read again each time the listener starts, as the real listener does.
// It hands the page its backend connection as the host does; a connection saved on the
// connection screen holds for the rest of the browser context, as the setting file would.

const SAVED_CONNECTION = "tessaro-test-connection";

// The host's own list of its commands and events; the fake answers no other name.
const CONTRACT = JSON.parse(
  readFileSync(
    fileURLToPath(new URL("../../../src/host/bridge/bridge_contract.json", import.meta.url)),
    "utf8",
  ),
);

const CONTRACT_NAMES = CONTRACT.commands.map((command) => command.name);

// Runs in the page (through injectFakeHost, which hands over the names) or in a test's
// own window.
export function installFakeHost({ given, savedKey, commandNames = CONTRACT_NAMES }) {
  const saved = JSON.parse(window.localStorage.getItem(savedKey) ?? "null");
  const connection = Object.freeze(saved ?? given);
  Object.defineProperty(window, "__TESSARO_CONNECTION__", { value: connection });
  // The host's rules for a server address and key, with its words.
  const urlParts = (url) =>
    /^([A-Za-z][A-Za-z0-9+.-]*):\/\/([A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\])(?::([0-9]{1,5}))?\/?$/.exec(
      url,
    );
  const connectionProblem = ({ url, key, pin = "" }) => {
    const problem = addressProblem({ url, key });
    if (problem || pin === "") return problem;
    if (!/^sha256\/[A-Za-z0-9+/]{43}=$/.test(pin))
      return "Der Schlüssel-Pin des Servers ist ungültig. Kopiere den Kopplungstext vollständig aus „tessaro-server pair“.";
    return url.toLowerCase().startsWith("https://")
      ? null
      : "Ein Server mit Schlüssel-Pin muss mit https:// erreichbar sein.";
  };
  const addressProblem = ({ url, key }) => {
    if (url === "") return "Bitte gib die Adresse des Servers ein.";
    const parts = urlParts(url);
    if (!parts) return "Die Adresse ist ungültig. Beispiel: https://tessaro.example.org";
    if (parts[3] && (Number(parts[3]) < 1 || Number(parts[3]) > 65535))
      return "Die Adresse enthält einen ungültigen Port.";
    const [scheme, host] = [parts[1].toLowerCase(), parts[2].toLowerCase()];
    const loopback =
      host === "localhost" || host === "[::1]" || /^127(\.[0-9]{1,3}){3}$/.test(host);
    if (scheme === "https" || (scheme === "http" && loopback)) {
      if (key === "") return "Bitte gib den Schlüssel (publishable key) ein.";
      if (!/^[\x21-\x7e]+$/.test(key)) return "Der Schlüssel enthält ungültige Zeichen.";
      return null;
    }
    return scheme === "http"
      ? "Die Adresse muss mit https:// beginnen (http:// nur für diesen Rechner)."
      : "Die Adresse muss mit https:// beginnen.";
  };
  const normalizedUrl = (url) => {
    const [, scheme, host, port] = urlParts(url);
    return `${scheme.toLowerCase()}://${host.toLowerCase()}${port ? `:${port}` : ""}`;
  };
  const remoteOf = (args, command, expected) => {
    const text = (name) => typeof args?.[name] === "string";
    if (args?.mode === "local" && command === "save_connection") return { mode: "local" };
    const badPin = args && typeof args === "object" && "pin" in args && !text("pin");
    if (args?.mode !== "remote" || !text("url") || !text("key") || badPin)
      throw new Error(`Befehl ${command}: ${expected} erwartet`);
    return args.pin
      ? { mode: "remote", url: args.url, key: args.key, pin: args.pin }
      : { mode: "remote", url: args.url, key: args.key };
  };
  // The host's verdicts on a server, from what its health endpoint answered.
  const checkConnection = async (args) => {
    const { url, key, pin } = remoteOf(args, "check_connection", "url und key");
    const problem = connectionProblem({ url, key, pin });
    if (problem) return { ok: false, message: problem };
    let answer;
    try {
      answer = await fetch(`${normalizedUrl(url)}/auth/v1/health`, { headers: { apikey: key } });
    } catch {
      return {
        ok: false,
        message: "Der Server ist nicht erreichbar. Prüfe die Adresse und die Netzwerkverbindung.",
      };
    }
    if (answer.status === 401 || answer.status === 403)
      return { ok: false, message: "Der Server lehnt den Schlüssel ab. Prüfe den Schlüssel." };
    const body = await answer.json().catch(() => null);
    const namesItself = ["name", "version"].some((field) => typeof body?.[field] === "string");
    if (answer.status === 200 && namesItself)
      return { ok: true, message: "Verbindung erfolgreich geprüft." };
    return { ok: false, message: "Unter dieser Adresse antwortet kein Tessaro-Backend." };
  };
  const handlers = new Map();
  const calls = [];
  const answer = (success, message, failure, memberNumber, chipUid) => ({
    success,
    message,
    failure,
    memberNumber,
    chipUid,
  });
  let writeAnswer = answer(
    true,
    "Karte erfolgreich beschrieben. UID 04A1B2C3D4E5F6",
    null,
    null,
    "04A1B2C3D4E5F6",
  );
  // A reader without a card: a scan waits for one in vain, a single look finds none.
  const noCard = answer(
    false,
    "Zeitüberschreitung. Es wurde keine Karte aufgelegt.",
    "timeout",
    null,
    null,
  );
  const noCardNow = answer(false, "Keine Karte aufgelegt.", "no_card", null, null);
  let readerAnswer = answer(true, "Kartenleser gefunden: Testleser", null, null, null);
  let listening = false;
  let lyingCard = null;
  const emit = (event, payload) => {
    for (const handler of [...(handlers.get(event) ?? [])]) handler({ payload });
  };
  const readLyingCard = () => {
    if (listening && lyingCard !== null)
      setTimeout(() => emit("nfc-card-read", { member_number: lyingCard }), 50);
  };
  // The door's offline journal, kept for the page's lifetime as the host keeps it on disk.
  const journal = new Map();
  const commands = {
    door_journal_append: ({ eventId, movement }) => {
      const { memberNumber, ...rest } = movement;
      const lines = [
        ...(journal.get(eventId) ?? []),
        { ...rest, member_number: memberNumber, event: eventId },
      ];
      journal.set(eventId, lines);
      return { saved: true, waiting: lines.length };
    },
    door_journal_read: ({ eventId }) => ({ movements: journal.get(eventId) ?? [], damaged: 0 }),
    door_journal_remove: ({ eventId, ids }) => {
      const lines = (journal.get(eventId) ?? []).filter((line) => !ids.includes(line.id));
      journal.set(eventId, lines);
      return { removed: true, waiting: lines.length };
    },
    nfc_check_reader: () => readerAnswer,
    nfc_scan: () => noCard,
    nfc_scan_once: () => noCardNow,
    nfc_write: (args) => {
      if (!args || !("memberNumber" in args))
        throw new Error("Befehl nfc_write: Argument memberNumber fehlt");
      if (typeof args.memberNumber !== "string")
        throw new Error("Befehl nfc_write: Argument memberNumber muss ein Text sein");
      if (args.memberNumber === "")
        return answer(false, "Mitgliedsnummer ist leer.", "invalid_member_number", null, null);
      if (new TextEncoder().encode(args.memberNumber).length > 16)
        return answer(
          false,
          "Mitgliedsnummer ist zu lang. Maximal 16 Zeichen sind erlaubt.",
          "invalid_member_number",
          null,
          null,
        );
      return writeAnswer;
    },
    start_nfc_listener: () => {
      if (!listening) {
        listening = true;
        readLyingCard();
      }
      return null;
    },
    stop_nfc_listener: () => {
      listening = false;
      return null;
    },
    backend_connection: () => connection,
    local_backend_status: () => ({ state: "ready", step: 5, steps: 5, text: "" }),
    // Journeys run an ordinary start: no demo panel, no demo card.
    demo_info: () => null,
    demo_card: () => {
      throw new Error("Befehl demo_card: Tessaro läuft nicht als Demo");
    },
    check_connection: (args) => checkConnection(args),
    save_connection: (args) => {
      const chosen = remoteOf(args, "save_connection", "mode, url und key");
      const problem = chosen.mode === "remote" && connectionProblem(chosen);
      if (problem) throw new Error(problem);
      const next = chosen.mode === "local" ? given : { ...chosen, url: normalizedUrl(chosen.url) };
      window.localStorage.setItem(savedKey, JSON.stringify(next));
      setTimeout(() => window.location.reload(), 0);
      return null;
    },
  };
  const unknown = Object.keys(commands).filter((name) => !commandNames.includes(name));
  if (unknown.length > 0) throw new Error(`Der Host kennt diese Befehle nicht: ${unknown}`);
  window.__TESSARO_HOST__ = {
    invoke(name, args) {
      calls.push({ name, args: args ?? null });
      // The host refuses with its reason as text. The bridge answers its connection commands
      // itself; for the others the arguments are checked before the name.
      const refuse = (error) => Promise.reject(error instanceof Error ? error.message : error);
      const notObject = args != null && (typeof args !== "object" || Array.isArray(args));
      if (notObject && !/_connection$|^local_backend_status$/.test(name))
        return refuse(`Befehl ${name}: Argumente müssen ein Objekt sein`);
      const command = commands[name];
      if (!command) return refuse(`Unbekannter Befehl: ${name}`);
      try {
        return Promise.resolve(command(args)).then(
          (answer) => JSON.parse(JSON.stringify(answer)),
          refuse,
        );
      } catch (error) {
        return refuse(error);
      }
    },
    listen(event, handler) {
      const set = handlers.get(event) ?? new Set();
      set.add(handler);
      handlers.set(event, set);
      return Promise.resolve(() => {
        set.delete(handler);
      });
    },
  };
  window.__TESSARO_TEST__ = {
    layCard(memberNumber) {
      emit("nfc-card-read", { member_number: memberNumber });
    },
    placeCard(memberNumber) {
      lyingCard = memberNumber;
      readLyingCard();
    },
    liftCard() {
      lyingCard = null;
    },
    layUnreadableCard() {
      if (listening)
        emit("nfc-card-unreadable", { reason: "Karte ist leer oder nicht beschrieben." });
    },
    setReader(answer) {
      readerAnswer = answer;
    },
    setWriteAnswer(answer) {
      writeAnswer = answer;
    },
    calls: () => calls.slice(),
    emit(event, payload) {
      for (const handler of [...(handlers.get(event) ?? [])]) handler({ payload });
    },
    listenerCount: (event) => handlers.get(event)?.size ?? 0,
  };
}

/** `connection` is the backend the page gets at load, as the host's setting gives it. */
export async function injectFakeHost(context, connection) {
  await context.addInitScript(installFakeHost, {
    given: connection,
    savedKey: SAVED_CONNECTION,
    commandNames: CONTRACT_NAMES,
  });
}

/**
 * Saves every download of the page into `folder` and reports it to the page as the real
 * host does: the saved path, or a German failure naming the folder.
 */
export function reportDownloads(page, folder) {
  page.on("download", async (download) => {
    const fileName = download.suggestedFilename();
    let report;
    try {
      await mkdir(folder, { recursive: true });
      const target = await freePath(folder, fileName);
      await download.saveAs(target);
      report = { file_name: fileName, success: true, path: target };
    } catch {
      report = {
        file_name: fileName,
        success: false,
        message: `Die Datei konnte nicht im Ordner ${path.basename(folder)} gespeichert werden. Bitte prüfe, ob der Ordner beschreibbar ist.`,
      };
    }
    await page
      .evaluate((r) => window.__TESSARO_TEST__.emit("download-finished", r), report)
      .catch(() => {});
  });
}

/** "liste.csv", then "liste (1).csv", ...: an existing file is never replaced. */
async function freePath(folder, fileName) {
  const { name, ext } = path.parse(fileName);
  for (let n = 0; ; n++) {
    const candidate = path.join(folder, n === 0 ? fileName : `${name} (${n})${ext}`);
    try {
      await access(candidate);
    } catch {
      return candidate;
    }
  }
}

export const layCard = (page, memberNumber) =>
  page.evaluate((n) => window.__TESSARO_TEST__.layCard(n), memberNumber);
export const setWriteAnswer = (page, answer) =>
  page.evaluate((a) => window.__TESSARO_TEST__.setWriteAnswer(a), answer);
export const hostCalls = (page) => page.evaluate(() => window.__TESSARO_TEST__.calls());
export const cardListenerCount = (page) =>
  page.evaluate(() => window.__TESSARO_TEST__.listenerCount("nfc-card-read"));
export const placeCard = (page, memberNumber) =>
  page.evaluate((n) => window.__TESSARO_TEST__.placeCard(n), memberNumber);
export const liftCard = (page) => page.evaluate(() => window.__TESSARO_TEST__.liftCard());
export const layUnreadableCard = (page) =>
  page.evaluate(() => window.__TESSARO_TEST__.layUnreadableCard());
/** A write the card answered with its chip's UID. */
export const cardWritten = (
  chipUid,
  message = `Karte erfolgreich beschrieben. UID ${chipUid}`,
) => ({
  success: true,
  message,
  failure: null,
  memberNumber: null,
  chipUid,
});

/** A card command that failed with the host's kind and message (and the UID once known). */
export const cardFailed = (failure, message, chipUid = null) => ({
  success: false,
  message,
  failure,
  memberNumber: null,
  chipUid,
});

/** No reader answers (the host's message for no reader), or a reader answers again (null). */
export const setReaderMissing = (page, message) =>
  page.evaluate(
    (answer) => window.__TESSARO_TEST__.setReader(answer),
    message === null
      ? {
          success: true,
          message: "Kartenleser gefunden: Testleser",
          failure: null,
          memberNumber: null,
          chipUid: null,
        }
      : cardFailed("no_reader", message),
  );
