// One start of `tessaro --browser` in Debian's Chromium, looked into with Playwright over the
// browser's debugging port; and the app window among the browser's pages.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { mkdirSync, openSync } from "node:fs";
import { dirname } from "node:path";
import { freePort } from "../desktop/plain-user.mjs";

const { chromium } = createRequire(new URL("../e2e/package.json", import.meta.url))(
  "playwright-core",
);

/** Starts the host with `env` added; its messages go to `logFile`. */
export async function startBrowserHost({ appPort, env = {}, logFile }) {
  const cdpPort = await freePort();
  mkdirSync(dirname(logFile), { recursive: true });
  const child = spawn(process.env.TESSARO_BIN, ["--browser"], {
    env: {
      ...process.env,
      ...env,
      TESSARO_BROWSER_PORT: String(appPort),
      TESSARO_BROWSER_ARGS: `--no-sandbox --disable-gpu --disable-quic --remote-debugging-port=${cdpPort}`,
    },
    stdio: ["ignore", "ignore", openSync(logFile, "a")],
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

/** The page the host serves on `appPort`, once the browser shows it. */
export async function appPage(browser, appPort) {
  for (let i = 0; i < 100; i++) {
    for (const context of browser.contexts())
      for (const page of context.pages())
        if (page.url().startsWith(`http://127.0.0.1:${appPort}/`)) return page;
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error("no app window found");
}
