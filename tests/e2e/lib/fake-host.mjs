import { access, mkdir } from "node:fs/promises";
import path from "node:path";

// The host bridge as a page sees it, scripted by the test: it checks command arguments
// like the real host, lets the test lay a card and decide what writing a card answers.
// A reader answers unless the test pulls it; a card placed with placeCard lies on the
// reader and is read again each time the listener starts, as the real listener does.

function installFakeHost() {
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
  };
  window.__TESSARO_HOST__ = {
    invoke(name, args) {
      calls.push({ name, args: args ?? null });
      const command = commands[name];
      if (!command) return Promise.reject(new Error(`Unbekannter Befehl: ${name}`));
      try {
        return Promise.resolve(JSON.parse(JSON.stringify(command(args))));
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

export async function injectFakeHost(context) {
  await context.addInitScript(installFakeHost);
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
