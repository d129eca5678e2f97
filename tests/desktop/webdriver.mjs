// Minimal W3C WebDriver client for WebKitWebDriver driving the real host.
export class WebDriverSession {
  static async start(driverUrl, binary, args = []) {
    const res = await post(`${driverUrl}/session`, {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
    });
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

  async cmd(method, path, body) {
    const res = await fetch(`${this.base}/${path}`, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (json.value && json.value.error)
      throw new Error(`${path}: ${json.value.error}: ${json.value.message}`);
    return json.value;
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
      if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
      await new Promise((r) => setTimeout(r, 200));
    }
  }

  async close() {
    await fetch(this.base, { method: "DELETE" }).catch(() => {});
  }
}

async function post(url, body) {
  const res = await fetch(url, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  const json = await res.json();
  if (json.value && json.value.error)
    throw new Error(`${url}: ${json.value.error}: ${json.value.message}`);
  return json.value;
}
