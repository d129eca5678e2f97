// A paired server in the browser window: the program starts Chromium trusting the server's
// key from its connection setting and no other, so the page reaches the server through TLS
// although no authority signed its certificate.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startPairedServer } from "../desktop/paired-server.mjs";
import { appPage, startBrowserHost } from "./browser-host.mjs";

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
  ({ browser, ...host } = await startBrowserHost({
    appPort,
    logFile: join(logs, "paired-tessaro.log"),
  }));
});

after(async () => {
  host?.child.kill("SIGTERM");
  await host?.exited;
  writeFileSync(setting, givenSetting, { mode: 0o600 });
  await server?.stop();
});

test("the browser window reaches a paired server through TLS with the pinned key", async () => {
  const page = await appPage(browser, appPort);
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
