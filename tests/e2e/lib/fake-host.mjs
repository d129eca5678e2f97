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
    listenerCount: (event) => handlers.get(event)?.size ?? 0,
  };
}

export async function injectFakeHost(context) {
  await context.addInitScript(installFakeHost);
}

export const layCard = (page, memberNumber) =>
  page.evaluate((n) => window.__TESSARO_TEST__.layCard(n), memberNumber);
export const setWriteAnswer = (page, answer) =>
  page.evaluate((a) => window.__TESSARO_TEST__.setWriteAnswer(a), answer);
export const hostCalls = (page) => page.evaluate(() => window.__TESSARO_TEST__.calls());
export const cardListenerCount = (page) =>
  page.evaluate(() => window.__TESSARO_TEST__.listenerCount("nfc-card-read"));
