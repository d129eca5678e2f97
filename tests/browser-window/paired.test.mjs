// A paired server in the browser window: the program starts Chromium trusting the server's
// key from its connection setting and no other, so the page reaches the server through TLS
// although no authority signed its certificate.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { mkdirSync, openSync, readFileSync, writeFileSync } from "node:fs";
import net from "node:net";
import { join } from "node:path";
import { startPairedServer } from "../desktop/paired-server.mjs";

const { chromium } = createRequire(new URL("../e2e/package.json", import.meta.url))(
  "playwright-core",
);

const appPort = Number(process.env.TESSARO_BROWSER_PORT);
const logs = join(process.env.TESSARO_ARTIFACTS ?? "/tmp", "browser-window");
mkdirSync(logs, { recursive: true });
const setting = join(
  process.env.XDG_CONFIG_HOME ?? join(process.env.HOME, ".config"),
  "com.veska.tessaro",
  "connection.json",
);
const givenSetting = readFileSync(setting, "utf8");

let server;
let host;
let browser;

const freePort = () =>
  new Promise((resolve) => {
    const probe = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });

async function startHost() {
  const cdpPort = await freePort();
  const child = spawn(process.env.TESSARO_BIN, ["--browser"], {
    env: {
      ...process.env,
      TESSARO_BROWSER_PORT: String(appPort),
      TESSARO_BROWSER_ARGS: `--no-sandbox --disable-gpu --disable-quic --remote-debugging-port=${cdpPort}`,
    },
    stdio: ["ignore", "ignore", openSync(join(logs, "paired-tessaro.log"), "a")],
  });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  for (let i = 0; ; i++) {
    try {
      return {
        child,
        exited,
        browser: await chromium.connectOverCDP(`http://127.0.0.1:${cdpPort}`),
      };
    } catch (err) {
      if (i > 100) throw err;
      await new Promise((r) => setTimeout(r, 200));
    }
  }
}

async function appPage() {
  for (let i = 0; i < 100; i++) {
    for (const context of browser.contexts())
      for (const page of context.pages())
        if (page.url().startsWith(`http://127.0.0.1:${appPort}/`)) return page;
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error("no app window found");
}

before(async () => {
  server = await startPairedServer({
    corsOrigins: [`http://127.0.0.1:${appPort}`],
    logFile: join(logs, "paired-caddy.log"),
  });
  writeFileSync(
    setting,
    JSON.stringify({ mode: "remote", url: server.url, key: server.key, pin: server.pin }),
    { mode: 0o600 },
  );
  ({ browser, ...host } = await startHost());
});

after(async () => {
  host?.child.kill("SIGTERM");
  await host?.exited;
  writeFileSync(setting, givenSetting, { mode: 0o600 });
  await server?.stop();
});

test("the browser window reaches a paired server through TLS with the pinned key", async () => {
  const page = await appPage();
  await page.waitForFunction(() => !!window.__TESSARO_HOST__);
  const connection = await page.evaluate(() =>
    window.__TESSARO_HOST__.invoke("backend_connection"),
  );
  assert.deepEqual(connection, {
    mode: "remote",
    url: server.url,
    key: server.key,
    pin: server.pin,
  });
  const office = await server.officeUser();
  const signIn = await page.evaluate(
    async ([url, key, email, password]) => {
      const answer = await fetch(`${url}/auth/v1/token?grant_type=password`, {
        method: "POST",
        headers: { apikey: key, "content-type": "application/json" },
        body: JSON.stringify({ email, password }),
      });
      return { status: answer.status, token: !!(await answer.json()).access_token };
    },
    [server.url, server.key, office.email, office.password],
  );
  assert.deepEqual(signIn, { status: 200, token: true });
  assert.ok(server.requestsReceived().length > 0, "the server saw the window's requests");
});
