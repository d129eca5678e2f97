import { access, mkdir } from "node:fs/promises";
import path from "node:path";

// The host bridge as a page sees it, scripted by the test: it checks command arguments
// like the real host, lets the test lay a card and decide what writing a card answers.
// A reader answers unless the test pulls it; a card placed with placeCard lies on the
// reader and is read again each time the listener starts, as the real listener does.
// It hands the page its backend connection as the host does; a connection saved on the
// connection screen holds for the rest of the browser context, as the setting file would.

const SAVED_CONNECTION = "tessaro-test-connection";

function installFakeHost({ given, savedKey }) {
  const saved = JSON.parse(window.localStorage.getItem(savedKey) ?? "null");
  const connection = Object.freeze(saved ?? given);
  Object.defineProperty(window, "__TESSARO_CONNECTION__", { value: connection });
  // The host's verdicts on a server, from what its health endpoint answered.
  const checkConnection = async ({ url, key }) => {
    if (!/^(https:\/\/|http:\/\/(127\.[0-9.]+|localhost|\[::1\])(:|\/|$))/.test(url))
      return { ok: false, message: "Die Adresse muss mit https:// beginnen." };
    let answer;
    try {
      answer = await fetch(`${url}/auth/v1/health`, { headers: { apikey: key } });
    } catch {
      return {
        ok: false,
        message: "Der Server ist nicht erreichbar. Prüfe die Adresse und die Netzwerkverbindung.",
      };
    }
    if (answer.status === 401 || answer.status === 403)
      return { ok: false, message: "Der Server lehnt den Schlüssel ab. Prüfe den Schlüssel." };
    const body = await answer.json().catch(() => null);
    if (answer.status === 200 && body && typeof body.name === "string")
      return { ok: true, message: "Verbindung erfolgreich geprüft." };
    return { ok: false, message: "Unter dieser Adresse antwortet kein Tessaro-Backend." };
  };
  const handlers = new Map();
  const calls = [];
  let writeAnswer = {
    success: true,
    message: "Karte erfolgreich beschrieben.",
    uid: "04A1B2C3D4E5F6",
  };
  const noCard = { success: false, message: "Kein Kartenleser gefunden.", uid: null };
  let readerAnswer = { success: true, message: "Kartenleser gefunden: Testleser", uid: null };
  let listening = false;
  let lyingCard = null;
  const emit = (event, payload) => {
    for (const handler of [...(handlers.get(event) ?? [])]) handler({ payload });
  };
  const readLyingCard = () => {
    if (listening && lyingCard !== null)
      setTimeout(() => emit("nfc-card-read", { member_number: lyingCard }), 50);
  };
  const commands = {
    nfc_check_reader: () => readerAnswer,
    nfc_scan: () => noCard,
    nfc_scan_once: () => noCard,
    nfc_write: (args) => {
      if (!args || typeof args.memberNumber !== "string")
        throw new Error("nfc_write: memberNumber (Text) fehlt");
      return args.memberNumber === ""
        ? { success: false, message: "Mitgliedsnummer ist leer.", uid: null }
        : writeAnswer;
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
    check_connection: (args) => checkConnection(args),
    save_connection: (args) => {
      const next = args.mode === "local" ? given : { mode: "remote", url: args.url, key: args.key };
      window.localStorage.setItem(savedKey, JSON.stringify(next));
      setTimeout(() => window.location.reload(), 0);
      return null;
    },
  };
  window.__TESSARO_HOST__ = {
    invoke(name, args) {
      calls.push({ name, args: args ?? null });
      const command = commands[name];
      if (!command) return Promise.reject(new Error(`Unbekannter Befehl: ${name}`));
      try {
        return Promise.resolve(command(args)).then((answer) => JSON.parse(JSON.stringify(answer)));
      } catch (error) {
        return Promise.reject(error);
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
/** No reader answers (with the host's message), or a reader answers again (null). */
export const setReaderMissing = (page, message) =>
  page.evaluate(
    (m) =>
      window.__TESSARO_TEST__.setReader(
        m === null
          ? { success: true, message: "Kartenleser gefunden: Testleser", uid: null }
          : { success: false, message: m, uid: null },
      ),
    message,
  );
