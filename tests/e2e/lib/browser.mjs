import { mkdir } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { injectFakeHost, reportDownloads } from "./fake-host.mjs";
import { artifactsDir } from "./paths.mjs";

// The machine has no internet: nothing in the browser may try to reach out on its own.
const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** Debian's Chromium, headless, with a fresh profile (Playwright makes a new one per launch). */
export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.TESSARO_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
  });
}

/** Where the windows' downloads are saved, as the host saves into the user's Downloads. */
export const downloadsDir = path.join(os.tmpdir(), `tessaro-e2e-${process.pid}`, "Downloads");

/** A window as the host opens it: 1280×800, German, with the host bridge in place. */
export async function openWindow(browser, baseURL) {
  const context = await browser.newContext({
    baseURL,
    viewport: { width: 1280, height: 800 },
    locale: "de-DE",
    timezoneId: "Europe/Berlin",
  });
  await injectFakeHost(context, {
    mode: "local",
    url: process.env.E2E_BACKEND_URL,
    key: process.env.E2E_PUBLISHABLE_KEY ?? "",
  });
  const page = await context.newPage();
  reportDownloads(page, downloadsDir);
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  return { context, page, problems };
}

export async function screenshot(page, name) {
  await mkdir(artifactsDir, { recursive: true });
  await page.screenshot({ path: path.join(artifactsDir, `${name}.png`) });
}
