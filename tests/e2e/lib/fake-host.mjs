import { access, mkdir } from "node:fs/promises";
import path from "node:path";

// The host bridge as a page sees it, scripted by the test: it checks command arguments
// like the real host, lets the test lay a card and decide what writing a card answers.

function installFakeHost() {
  const handlers = new Map();
  const calls = [];
  let writeAnswer = {
    success: true,
    message: "Karte erfolgreich beschrieben.",
    uid: "04A1B2C3D4E5F6",
  };
  const noCard = { success: false, message: "Kein Kartenleser gefunden.", uid: null };
  const commands = {
    nfc_check_reader: () => noCard,
    nfc_scan: () => noCard,
    nfc_scan_once: () => noCard,
    nfc_write: (args) => {
      if (!args || typeof args.memberNumber !== "string")
        throw new Error("nfc_write: memberNumber (Text) fehlt");
      return args.memberNumber === ""
        ? { success: false, message: "Mitgliedsnummer ist leer.", uid: null }
        : writeAnswer;
    },
    start_nfc_listener: () => null,
    stop_nfc_listener: () => null,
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
      for (const handler of [...(handlers.get("nfc-card-read") ?? [])])
        handler({ payload: { member_number: memberNumber } });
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
