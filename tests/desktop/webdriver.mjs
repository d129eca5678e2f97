// Minimal W3C WebDriver client for WebKitWebDriver driving the real host.

// Every call has a deadline, so a window or driver that stops answering fails the test
// instead of holding the suite. It lies well above the longest script limit a test sets
// (the driver answers those itself); the start waits for the program to come up as well.
const CALL_TIMEOUT_MS = 120_000;
const START_TIMEOUT_MS = 180_000;

async function call(url, { method, body }, timeoutMs) {
  let res;
  try {
    res = await fetch(url, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
  } catch (error) {
    if (error.name === "TimeoutError")
      throw new Error(`${method} ${url}: no answer from WebDriver within ${timeoutMs / 1000} s`);
    throw error;
  }
  const json = await res.json();
  if (json.value && json.value.error)
    throw new Error(`${url}: ${json.value.error}: ${json.value.message}`);
  return json.value;
}

export class WebDriverSession {
  static async start(driverUrl, binary, args = []) {
    const res = await call(
      `${driverUrl}/session`,
      {
        method: "POST",
        body: { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } } },
      },
      START_TIMEOUT_MS,
    );
    const session = new WebDriverSession(driverUrl, res.sessionId);
    await session.cmd("POST", "timeouts", { script: 15000 });
    return session;
  }

  // The program the window launcher prepared (WEBDRIVER_URL, TESSARO_BIN), under automation.
  static startProgram() {
    return WebDriverSession.start(process.env.WEBDRIVER_URL, process.env.TESSARO_BIN, [
      "--automation",
    ]);
  }

  constructor(driverUrl, id) {
    this.base = `${driverUrl}/session/${id}`;
  }

  cmd(method, path, body) {
    return call(`${this.base}/${path}`, { method, body }, CALL_TIMEOUT_MS);
  }

  /** Runs `body` as an async function in the page and returns its result. */
  async run(body, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
        .then((value) => done({ value }), (error) => done({ error: String(error) }));`;
    const out = await this.cmd("POST", "execute/async", { script, args });
    if (out && "error" in out) throw new Error(out.error);
    return out.value;
  }

  /** The first element matching a CSS selector or an XPath ("//..."). */
  async find(selector) {
    const using = selector.startsWith("/") ? "xpath" : "css selector";
    const found = await this.cmd("POST", "element", { using, value: selector });
    return Object.values(found)[0];
  }

  async click(selector) {
    await this.cmd("POST", `element/${await this.find(selector)}/click`, {});
  }

  async type(selector, text) {
    const id = await this.find(selector);
    await this.cmd("POST", `element/${id}/clear`, {});
    await this.cmd("POST", `element/${id}/value`, { text });
  }

  async waitFor(body, what, timeoutMs = 15000) {
    const until = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.run(body);
      if (value) return value;
      if (Date.now() > until) {
        // What the window showed instead, so a failed run says more than where it stopped.
        const shown = await this.run(`return document.body?.innerText ?? ''`).catch(() => "");
        const text = String(shown).replace(/\s+/g, " ").slice(0, 400);
        throw new Error(`timed out waiting for ${what}; the window shows: ${text}`);
      }
      await new Promise((r) => setTimeout(r, 200));
    }
  }

  async close() {
    await fetch(this.base, {
      method: "DELETE",
      signal: AbortSignal.timeout(CALL_TIMEOUT_MS),
    }).catch(() => {});
  }
}
