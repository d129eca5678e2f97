// The installed tessaro.exe under Wine, serving without a window (--serve): Debian's
// Chromium opens the address it prints and works against a real local backend given as
// the Wine user's remote connection. Run by tests/suites/47-windows.sh, which starts the
// backend and hands over TESSARO_EXE, WINE_USER_DIR, BACKEND_URL and TESSARO_DEMO_*.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { signInAndExport } from "../browser-window/export-in-window.mjs";
import { startPairedServer } from "../desktop/paired-server.mjs";

const { chromium } = createRequire(new URL("../e2e/package.json", import.meta.url))(
  "playwright-core",
);

const EVENT_NAME = "Herbstversammlung unter Windows";
const appPort = Number(process.env.TESSARO_BROWSER_PORT);
let host;
let browser;
let page;
let address;

before(async () => {
  host = spawn("wine", [process.env.TESSARO_EXE, "--serve"], {
    env: process.env,
    stdio: ["ignore", "pipe", "inherit"],
  });
  address = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`no address printed: ${out}`)), 60_000);
    host.stdout.on("data", (chunk) => {
      out += chunk;
      const line = out.match(/^(http:\/\/127\.0\.0\.1:\d+\/#token=[0-9a-f]{32})\r?$/m);
      if (line) {
        clearTimeout(timer);
        resolve(line[1]);
      }
    });
    host.on("exit", (code) => reject(new Error(`tessaro.exe ended (${code}): ${out}`)));
  });
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
  const context = await browser.newContext({ acceptDownloads: false });
  page = await context.newPage();
  await page.goto(address);
  await page.waitForFunction(() => !!window.__TESSARO_HOST__ && location.hash === "");
});

after(async () => {
  await browser?.close();
  host?.kill();
});

test("the address carries its own port and the page gets the saved remote connection", async () => {
  assert.equal(new URL(address).port, String(appPort));
  const connection = await page.evaluate(() => window.__TESSARO_CONNECTION__);
  assert.deepEqual(connection, {
    mode: "remote",
    url: process.env.BACKEND_URL,
    key: process.env.PUBLISHABLE_KEY,
  });
  const status = await page.evaluate(() => window.__TESSARO_HOST__.invoke("local_backend_status"));
  assert.equal(status.state, "remote");
});

test("the reader check ends in the German message of Wine's WinSCard error", async () => {
  const reader = await page.evaluate(() => window.__TESSARO_HOST__.invoke("nfc_check_reader", {}));
  assert.deepEqual(reader, {
    success: false,
    message: "PC/SC Dienst nicht verfügbar: An internal consistency check failed",
    failure: "service_unavailable",
    memberNumber: null,
    chipUid: null,
  });
});

test("the user signs in and a CSV export lands in Wine's Downloads folder", async () => {
  const notice = await signInAndExport(page, {
    appPort,
    dbDir: process.env.DB_DIR,
    name: EVENT_NAME,
    date: "2026-10-08",
    codePrefix: "WIN",
  });
  const expected = "Tessaro_Herbstversammlung_unter_Windows_2026-10-08.csv";
  assert.equal(notice, `✅ Gespeichert unter Downloads/${expected}`);
  const csv = readFileSync(join(process.env.WINE_USER_DIR, "Downloads", expected), "utf8");
  assert.ok(csv.startsWith(`\uFEFF"Tessaro Export – ${EVENT_NAME}"`), csv.slice(0, 80));
});

test("a paired server passes the check through WinHTTP with its pin, another key is refused", async () => {
  const server = await startPairedServer({
    corsOrigins: [`http://127.0.0.1:${appPort}`],
    logFile: join(process.env.TESSARO_ARTIFACTS ?? "/tmp", "windows", "paired-caddy.log"),
  });
  try {
    const check = (pin) =>
      page.evaluate(
        (connection) => window.__TESSARO_HOST__.invoke("check_connection", connection),
        { mode: "remote", url: server.url, key: server.key, pin },
      );
    assert.deepEqual(await check(server.pin), {
      ok: true,
      message: "Verbindung erfolgreich geprüft.",
    });
    const refused = await check(server.strangerPin());
    assert.equal(refused.ok, false);
    assert.match(
      refused.message,
      /weist sich mit einem anderen Schlüssel aus als bei der Kopplung/,
    );
  } finally {
    await server.stop();
  }
});
