// The host bridge as a page sees it, scripted by the test: it checks command arguments
// like the real host, lets the test lay a card and decide what writing a card answers.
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

/** `connection` is the backend the page gets at load, as the host's setting gives it. */
export async function injectFakeHost(context, connection) {
  await context.addInitScript(installFakeHost, {
    given: connection,
    savedKey: SAVED_CONNECTION,
  });
}

export const layCard = (page, memberNumber) =>
  page.evaluate((n) => window.__TESSARO_TEST__.layCard(n), memberNumber);
export const setWriteAnswer = (page, answer) =>
  page.evaluate((a) => window.__TESSARO_TEST__.setWriteAnswer(a), answer);
export const hostCalls = (page) => page.evaluate(() => window.__TESSARO_TEST__.calls());
export const cardListenerCount = (page) =>
  page.evaluate(() => window.__TESSARO_TEST__.listenerCount("nfc-card-read"));
