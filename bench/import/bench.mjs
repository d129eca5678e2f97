// Importing a large member list in Debian's Chromium against the real local backend.
// Each run signs in a fresh office user, chooses a semicolon-separated Windows-1252 file
// and measures (1) file chosen → preview with every row checked, (2) "importieren" → the
// answer that all rows were added. Prints the figures.
import { mkdtemp, chmod, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const e2e = path.resolve(here, "../../tests/e2e/lib");
const { backendUp, backendDown, createOfficeUser } = await import(path.join(e2e, "backend.mjs"));
const { launchBrowser, openWindow } = await import(path.join(e2e, "browser.mjs"));
const { freePort } = await import(path.join(e2e, "ports.mjs"));
const { startStaticServer } = await import(path.join(e2e, "static-server.mjs"));
const { buildUi } = await import(path.join(e2e, "ui-build.mjs"));

const ROWS = Number(process.argv[2] ?? 10_000);
const RUNS = Number(process.argv[3] ?? 3);

const work = await mkdtemp(path.join(os.tmpdir(), "tessaro-bench-import-"));
await chmod(work, 0o755);
const dataDir = path.join(work, "backend");
let server;
let browser;
let backendStarted = false;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(0)} ms`;

function memberFile(rows) {
  const lines = ["Nr.;Vorname;Nachname;E-Mail;Kategorie;Status"];
  for (let i = 1; i <= rows; i++) {
    lines.push(
      [
        i % 3 ? String(20000 + i) : "",
        "Jürgen",
        `Weiß ${i}`,
        `m${i}@verein.example`,
        "",
        "aktiv",
      ].join(";"),
    );
  }
  return Buffer.from(lines.join("\r\n") + "\r\n", "latin1");
}

try {
  const uiPort = await freePort();
  const uiOrigin = `http://127.0.0.1:${uiPort}`;
  const backendPort = await freePort();
  backendStarted = true;
  const env = await backendUp(dataDir, { port: backendPort, corsOrigins: [uiOrigin] });
  // the window's stand-in host hands the page this backend, as the program's host does
  process.env.E2E_BACKEND_URL = env.BACKEND_URL;
  process.env.E2E_PUBLISHABLE_KEY = env.PUBLISHABLE_KEY;
  await buildUi({ outDir: path.join(work, "ui") });
  server = await startStaticServer(path.join(work, "ui"), uiPort);
  browser = await launchBrowser();
  const file = memberFile(ROWS);

  const checking = [];
  const writing = [];
  for (let run = 0; run < RUNS; run++) {
    const user = await createOfficeUser(dataDir);
    const { page, context } = await openWindow(browser, server.url);
    await page.goto("/login");
    await page.getByLabel("E-Mail").fill(user.email);
    await page.getByLabel("Passwort", { exact: true }).fill(user.password);
    await page.getByRole("button", { name: "Anmelden", exact: true }).click();
    await page.waitForURL("**/dashboard");
    await page
      .getByRole("navigation")
      .getByRole("button", { name: /Mitglieder/ })
      .first()
      .click();
    await page.getByRole("button", { name: "Mitglieder importieren" }).click();
    const dialog = page.getByRole("dialog", { name: "Mitglieder importieren" });

    let start = Date.now();
    await dialog
      .getByLabel("Mitgliederliste wählen")
      .setInputFiles({ name: "gross.csv", mimeType: "text/csv", buffer: file });
    const button = dialog.getByRole("button", { name: `${ROWS} Mitglieder importieren` });
    await button.waitFor({ timeout: 120_000 });
    checking.push(Date.now() - start);

    start = Date.now();
    await button.click();
    await dialog
      .getByText(`${ROWS} Mitglieder hinzugefügt, 0 übersprungen.`)
      .or(dialog.getByRole("alert"))
      .waitFor({ timeout: 300_000 });
    const refused = await dialog.getByRole("alert").allInnerTexts();
    if (refused.length > 0) throw new Error(`import refused: ${refused.join(" / ")}`);
    writing.push(Date.now() - start);
    await context.close();
  }

  console.log(`member import, ${ROWS} rows, ${RUNS} runs (median)`);
  console.log(`  file chosen → every row checked, preview shown: ${ms(median(checking))}`);
  console.log(`  "importieren" → all rows written:               ${ms(median(writing))}`);
  console.log(
    `  together:                                       ${ms(median(checking) + median(writing))}`,
  );
} finally {
  await browser?.close().catch(() => {});
  await server?.close().catch(() => {});
  if (backendStarted) await backendDown(dataDir).catch(() => {});
  await rm(work, { recursive: true, force: true }).catch(() => {});
}
