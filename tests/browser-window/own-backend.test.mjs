// The browser window on the program's own backend: a start in an empty home shows how far
// the backend has come, and the same page goes on once it answers, as in the GTK window.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { readEnvFile } from "../desktop/plain-user.mjs";
import { appPage, startBrowserHost } from "./browser-host.mjs";

const appPort = Number(process.env.TESSARO_BROWSER_PORT);
const logs = join(process.env.TESSARO_ARTIFACTS ?? "/tmp", "browser-window");
// A home of its own: no connection setting (the own backend) and no backend yet.
const home = mkdtempSync("/tmp/tessaro-browser-own.");
const backendDir = join(home, ".local/share/com.veska.tessaro/backend");

let host;
let browser;

before(async () => {
  // The cluster runs as another user when the tests run as root; it must reach its folder.
  chmodSync(home, 0o755);
  ({ browser, ...host } = await startBrowserHost({
    appPort,
    env: {
      HOME: home,
      XDG_DATA_HOME: join(home, ".local/share"),
      XDG_CONFIG_HOME: join(home, ".config"),
    },
    logFile: join(logs, "own-backend-tessaro.log"),
  }));
});

after(async () => {
  // The last window to close stops the backend it started.
  host?.child.kill("SIGTERM");
  await host?.exited;
  const elsewhere = join(backendDir, "db-path");
  if (existsSync(elsewhere)) rmSync(readFileSync(elsewhere, "utf8").trim(), { recursive: true });
  rmSync(home, { recursive: true, force: true });
});

test("the page that showed the start goes on on the own backend once it answers", async () => {
  const page = await appPage(browser, appPort);
  await page.getByText("Lokale Datenbank wird gestartet").waitFor({ timeout: 60_000 });
  await page.evaluate(() => {
    window.__shownTheProgress = true;
  });
  await page.waitForFunction(
    () => window.__TESSARO_CONNECTION__.url !== "" && document.body.innerText.includes("Einlass"),
    null,
    { timeout: 240_000 },
  );
  const { BACKEND_URL } = readEnvFile(join(backendDir, "backend.env"));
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
