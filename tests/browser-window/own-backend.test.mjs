// The browser window on the program's own backend: a start in an empty home shows how far
// the backend has come, and the same page goes on once it answers, as in the GTK window.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { chmodSync, existsSync, mkdtempSync, openSync, readFileSync, rmSync } from "node:fs";
import net from "node:net";
import { join } from "node:path";

const { chromium } = createRequire(new URL("../e2e/package.json", import.meta.url))(
  "playwright-core",
);

const appPort = Number(process.env.TESSARO_BROWSER_PORT);
const logs = join(process.env.TESSARO_ARTIFACTS ?? "/tmp", "browser-window");
// A home of its own: no connection setting (the own backend) and no backend yet.
const home = mkdtempSync("/tmp/tessaro-browser-own.");
const backendDir = join(home, ".local/share/com.veska.tessaro/backend");

let host;
let browser;

const freePort = () =>
  new Promise((resolve) => {
    const probe = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });

before(async () => {
  // The cluster runs as another user when the tests run as root; it must reach its folder.
  chmodSync(home, 0o755);
  const cdpPort = await freePort();
  const child = spawn(process.env.TESSARO_BIN, ["--browser"], {
    env: {
      ...process.env,
      HOME: home,
      XDG_DATA_HOME: join(home, ".local/share"),
      XDG_CONFIG_HOME: join(home, ".config"),
      TESSARO_BROWSER_PORT: String(appPort),
      TESSARO_BROWSER_ARGS: `--no-sandbox --disable-gpu --disable-quic --remote-debugging-port=${cdpPort}`,
    },
    stdio: ["ignore", "ignore", openSync(join(logs, "own-backend-tessaro.log"), "a")],
  });
  host = { child, exited: new Promise((resolve) => child.on("exit", resolve)) };
  for (let i = 0; !browser; i++) {
    try {
      browser = await chromium.connectOverCDP(`http://127.0.0.1:${cdpPort}`);
    } catch (err) {
      if (i > 100) throw err;
      await new Promise((r) => setTimeout(r, 200));
    }
  }
});

after(async () => {
  // The last window to close stops the backend it started.
  host?.child.kill("SIGTERM");
  await host?.exited;
  const elsewhere = join(backendDir, "db-path");
  if (existsSync(elsewhere)) rmSync(readFileSync(elsewhere, "utf8").trim(), { recursive: true });
  rmSync(home, { recursive: true, force: true });
});

async function appPage() {
  for (let i = 0; i < 100; i++) {
    for (const context of browser.contexts())
      for (const page of context.pages())
        if (page.url().startsWith(`http://127.0.0.1:${appPort}/`)) return page;
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error("no app window found");
}

test("the page that showed the start goes on on the own backend once it answers", async () => {
  const page = await appPage();
  await page.getByText("Lokale Datenbank wird gestartet").waitFor({ timeout: 60_000 });
  await page.evaluate(() => {
    window.__shownTheProgress = true;
  });
  await page.waitForFunction(
    () => window.__TESSARO_CONNECTION__.url !== "" && document.body.innerText.includes("Einlass"),
    null,
    { timeout: 240_000 },
  );
  const { BACKEND_URL } = Object.fromEntries(
    readFileSync(join(backendDir, "backend.env"), "utf8")
      .split("\n")
      .filter(Boolean)
      .map((line) => [line.slice(0, line.indexOf("=")), line.slice(line.indexOf("=") + 1)]),
  );
  const state = await page.evaluate(() => ({
    connection: { ...window.__TESSARO_CONNECTION__, key: !!window.__TESSARO_CONNECTION__.key },
    same: window.__shownTheProgress === true,
    navigation: performance.getEntriesByType("navigation")[0].type,
  }));
  assert.deepEqual(state, {
    connection: { mode: "local", url: BACKEND_URL, key: true },
    same: true,
    navigation: "navigate",
  });
  // The screens started afresh on the backend: its probe reaches it, and so does the page.
  await new Promise((r) => setTimeout(r, 2000));
  assert.equal(await page.locator(".connection-banner").count(), 0);
  const health = await page.evaluate(async () => {
    const c = window.__TESSARO_CONNECTION__;
    const answer = await fetch(`${c.url}/auth/v1/health`, { headers: { apikey: c.key } });
    return answer.status;
  });
  assert.equal(health, 200);
});
