// Members screen with many members in Debian's Chromium against the real local backend:
// time from opening the screen to its first painted rows, and the cost of one keystroke
// in the search field. Prints the figures.
import { mkdtemp, chmod, rm, readFile } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const e2e = path.resolve(here, "../../tests/e2e/lib");
const { backendUp, backendDown, createOfficeUser, psql } = await import(
  path.join(e2e, "backend.mjs")
);
const { launchBrowser, openWindow } = await import(path.join(e2e, "browser.mjs"));
const { freePort } = await import(path.join(e2e, "ports.mjs"));
const { startStaticServer } = await import(path.join(e2e, "static-server.mjs"));
const { buildUi } = await import(path.join(e2e, "ui-build.mjs"));

const COUNT = Number(process.argv[2] ?? 10_000);
const RUNS = Number(process.argv[3] ?? 5);

const work = await mkdtemp(path.join(os.tmpdir(), "tessaro-bench-members-"));
await chmod(work, 0o755);
const dataDir = path.join(work, "backend");
let server;
let browser;
let backendStarted = false;

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p95: at(0.95), max: sorted.at(-1) };
};
const ms = (value) => `${value.toFixed(1)} ms`;

try {
  const uiPort = await freePort();
  const uiOrigin = `http://127.0.0.1:${uiPort}`;
  const backendPort = await freePort();
  backendStarted = true;
  const env = await backendUp(dataDir, { port: backendPort, corsOrigins: [uiOrigin] });
  const user = await createOfficeUser(dataDir);
  await psql(dataDir, await readFile(path.join(here, "seed.sql"), "utf8"), {
    email: user.email,
    count: COUNT,
  });
  // the window's stand-in host hands the page this backend, as the program's host does
  process.env.E2E_BACKEND_URL = env.BACKEND_URL;
  process.env.E2E_PUBLISHABLE_KEY = env.PUBLISHABLE_KEY;
  await buildUi({ outDir: path.join(work, "ui") });
  server = await startStaticServer(path.join(work, "ui"), uiPort);

  browser = await launchBrowser();
  const { page } = await openWindow(browser, server.url);
  await page.goto("/login");
  await page.getByLabel("E-Mail").fill(user.email);
  await page.getByLabel("Passwort", { exact: true }).fill(user.password);
  await page.getByRole("button", { name: "Anmelden", exact: true }).click();
  await page.waitForURL("**/dashboard");
  const nav = page.getByRole("navigation");

  // Opening the screen: click on "Mitglieder" → the first rows are painted.
  const firstRender = [];
  const loadRequest = [];
  for (let run = 0; run < RUNS; run++) {
    await nav.getByRole("button", { name: /Dashboard/ }).click();
    await page.locator(".tile").first().waitFor();
    await page.evaluate(() => performance.clearResourceTimings());
    firstRender.push(
      await page.evaluate(
        () =>
          new Promise((resolve) => {
            const button = [...document.querySelectorAll("nav button")].find((b) =>
              b.textContent.includes("Mitglieder"),
            );
            const start = performance.now();
            button.click();
            const poll = () => {
              if (document.querySelector(".members-table tbody tr td")) {
                requestAnimationFrame(() =>
                  setTimeout(() => resolve(performance.now() - start), 0),
                );
              } else requestAnimationFrame(poll);
            };
            poll();
          }),
      ),
    );
    loadRequest.push(
      await page.evaluate(() => {
        const entry = performance
          .getEntriesByType("resource")
          .find((e) => e.name.includes("/rest/v1/members?select=*"));
        return entry ? entry.duration : NaN;
      }),
    );
  }
  const rendered = await page.locator(".members-table tbody tr:not(.data-table__spacer)").count();

  // Typing: each keystroke sets the field and fires its input event; measured until the
  // table is updated and laid out (synchronous part), and until the next frame is painted.
  const typing = await page.evaluate(
    async (words) => {
      const input = document.querySelector('input[type="search"]');
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      const frame = () =>
        new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      const work = [];
      const painted = [];
      const shown = [];
      const texts = [];
      for (const word of words) {
        const steps = [];
        for (let i = 1; i <= word.length; i++) steps.push(word.slice(0, i));
        for (let i = word.length - 1; i >= 0; i--) steps.push(word.slice(0, i));
        for (const text of steps) {
          await frame();
          const start = performance.now();
          setValue.call(input, text);
          input.dispatchEvent(
            new InputEvent("input", { bubbles: true, data: text.at(-1) ?? null }),
          );
          await Promise.resolve();
          void document.body.offsetHeight;
          work.push(performance.now() - start);
          texts.push(text);
          await frame();
          painted.push(performance.now() - start);
          shown.push(
            document.querySelectorAll(".members-table tbody tr:not(.data-table__spacer)").length,
          );
        }
      }
      const slowest = work
        .map((t, i) => [t, texts[i]])
        .sort((a, b) => b[0] - a[0])
        .slice(0, 3);
      return { work, painted, maxRows: Math.max(...shown), slowest };
    },
    ["schmidt", "mitglied12", "1000", "özlem"],
  );

  // Scrolling to the end keeps the rows in step with the scroll position.
  const scrolled = await page.evaluate(async () => {
    const scroller = document.querySelector(".office-layout__content");
    scroller.scrollTop = scroller.scrollHeight;
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50)));
    const rows = [...document.querySelectorAll(".members-table tbody tr:not(.data-table__spacer)")];
    const last = rows.at(-1).getBoundingClientRect();
    const view = scroller.getBoundingClientRect();
    return {
      rows: rows.length,
      lastRowVisible: last.bottom <= view.bottom + 1 && last.top >= view.top,
    };
  });
  await page
    .screenshot({ path: path.join(process.env.TESSARO_ARTIFACTS ?? work, "bench-members-end.png") })
    .catch(() => {});

  const w = stats(typing.work);
  const p = stats(typing.painted);
  const f = stats(firstRender);
  const l = stats(loadRequest);
  console.log(
    `Mitglieder-Bildschirm mit ${COUNT} Mitgliedern (+6 aus der Vorlage), Chromium headless, ${RUNS} Durchläufe`,
  );
  console.log(
    `  Erste Darstellung (Klick → Zeilen gemalt):  Median ${ms(f.median)}, Max ${ms(f.max)}`,
  );
  console.log(
    `    davon Laden der Mitgliederliste (REST):  Median ${ms(l.median)}, Max ${ms(l.max)}`,
  );
  console.log(`  Gerenderte Tabellenzeilen (ohne Suche):      ${rendered}`);
  console.log(`  Tastendruck in der Suche, ${typing.work.length} Anschläge:`);
  console.log(
    `    Eingabe → Tabelle aktualisiert + Layout:  Median ${ms(w.median)}, p95 ${ms(w.p95)}, Max ${ms(w.max)}`,
  );
  console.log(
    `    Eingabe → nächstes Bild gemalt:           Median ${ms(p.median)}, p95 ${ms(p.p95)}, Max ${ms(p.max)}`,
  );
  console.log(
    `    langsamste Anschläge: ${typing.slowest.map(([t, text]) => `"${text}" ${ms(t)}`).join(", ")}`,
  );
  console.log(`  Höchstens gerenderte Zeilen beim Tippen:     ${typing.maxRows}`);
  console.log(
    `  Ans Ende gescrollt: ${scrolled.rows} Zeilen im DOM, letzte Zeile sichtbar: ${scrolled.lastRowVisible ? "ja" : "nein"}`,
  );
} finally {
  await browser?.close().catch(() => {});
  await server?.close().catch(() => {});
  if (backendStarted) await backendDown(dataDir).catch((error) => console.error(String(error)));
  await rm(work, { recursive: true, force: true }).catch(() => {});
}
