// Members screen with many members in Debian's Chromium against the real local backend:
// time from the click on "Mitglieder" to its first painted rows and to the whole register
// (the table's `aria-rowcount` names every member; a screen that shows its first members
// before the rest says -1 until then), the register's answers, and the cost of one
// keystroke in the search field. Prints the figures and records them for --before.
import { mkdtemp, chmod, rm, readFile } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const e2e = path.resolve(here, "../../tests/e2e/lib");
const { backendUp, backendDown, createOfficeUser, psql } = await import(
  path.join(e2e, "backend.mjs")
);
const { figure } = await import(path.resolve(here, "../lib/figures.mjs"));
const { launchBrowser, openWindow } = await import(path.join(e2e, "browser.mjs"));
const { freePort } = await import(path.join(e2e, "ports.mjs"));
const { startStaticServer } = await import(path.join(e2e, "static-server.mjs"));
const { buildUi } = await import(path.join(e2e, "ui-build.mjs"));

const COUNT = Number(process.argv[2] ?? 10_000);
const RUNS = Number(process.argv[3] ?? 5);
const TYPING_ROUNDS = 3;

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
const kb = (bytes) => `${Math.round(bytes / 1024)} KB`;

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
  const members = Number(
    (
      await psql(
        dataDir,
        `select count(*) from public.members m join public.organization_members o using (organization_id)
           join auth.users u on u.id = o.user_id where u.email = :'email'`,
        { email: user.email },
      )
    )
      .trim()
      .split("\n")
      .pop(),
  );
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

  // The register's answers (reads ordered by last name), their sizes as they arrive.
  const isRegisterRead = (url) =>
    url.includes("/rest/v1/members?") && url.includes("order=last_name");
  let answerSizes = [];
  page.on("response", (response) => {
    if (response.request().method() !== "GET" || !isRegisterRead(response.url())) return;
    const sizes = answerSizes;
    response.body().then(
      (body) => sizes.push(body.length),
      () => {},
    );
  });

  // Opening the screen: click on "Mitglieder" → the first rows are painted → the whole
  // register is there (and painted).
  const firstRender = [];
  const allRender = [];
  const firstRequest = [];
  const allRequest = [];
  for (let run = 0; run < RUNS; run++) {
    await nav.getByRole("button", { name: /Dashboard/ }).click();
    await page.locator(".tile").first().waitFor();
    // the dashboard's own reads can run on: room for all of them besides the register's
    await page.evaluate(() => {
      performance.setResourceTimingBufferSize(10_000);
      performance.clearResourceTimings();
    });
    answerSizes = [];
    const times = await page.evaluate(
      (rowCount) =>
        new Promise((resolve, reject) => {
          const button = [...document.querySelectorAll("nav button")].find((b) =>
            b.textContent.includes("Mitglieder"),
          );
          const start = performance.now();
          const painted = () =>
            new Promise((done) =>
              requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0)),
            );
          const whole = `.members-table[aria-rowcount="${rowCount}"]`;
          let first = null;
          button.click();
          const poll = () => {
            if (first === null && document.querySelector(".members-table tbody tr td"))
              first = painted();
            if (document.querySelector(whole)) {
              const all = painted();
              Promise.all([first, all]).then(([f, a]) => resolve({ first: f, all: a }));
            } else if (performance.now() - start > 60_000) {
              reject(new Error(`nach 60 s keine Tabelle ${whole}`));
            } else requestAnimationFrame(poll);
          };
          poll();
        }),
      members + 1,
    );
    firstRender.push(times.first);
    allRender.push(times.all);
    const requests = await page.evaluate(() =>
      performance
        .getEntriesByType("resource")
        .filter((e) => e.name.includes("/rest/v1/members?") && e.name.includes("order=last_name"))
        .sort((a, b) => a.startTime - b.startTime)
        .map((e) => e.duration),
    );
    firstRequest.push(requests.at(0) ?? NaN);
    allRequest.push(requests.at(-1) ?? NaN);
  }
  await page.waitForTimeout(200);
  const sizes = [...answerSizes];
  const rendered = await page.locator(".members-table tbody tr:not(.data-table__spacer)").count();

  // Typing: each keystroke sets the field and fires its input event; measured until the
  // table is updated and laid out (synchronous part), and until the next frame is painted.
  // The words are typed and erased again TYPING_ROUNDS times, for a steadier p95.
  const typeWords = (rounds, marked) =>
    page.evaluate(
      async ({ words, rounds, marked }) => {
        const input = document.querySelector('input[type="search"]');
        const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
        const frame = () =>
          new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        const work = [];
        const painted = [];
        const shown = [];
        const texts = [];
        for (let round = 0; round < rounds; round++) {
          for (const word of words) {
            const steps = [];
            for (let i = 1; i <= word.length; i++) steps.push(word.slice(0, i));
            for (let i = word.length - 1; i >= 0; i--) steps.push(word.slice(0, i));
            for (const text of steps) {
              await frame();
              if (marked) performance.mark("keystroke");
              const start = performance.now();
              setValue.call(input, text);
              input.dispatchEvent(
                new InputEvent("input", { bubbles: true, data: text.at(-1) ?? null }),
              );
              await Promise.resolve();
              void document.body.offsetHeight;
              work.push(performance.now() - start);
              if (marked) performance.mark("table-updated");
              texts.push(text);
              await frame();
              painted.push(performance.now() - start);
              shown.push(
                document.querySelectorAll(".members-table tbody tr:not(.data-table__spacer)")
                  .length,
              );
            }
          }
        }
        const slowest = work
          .map((t, i) => [t, texts[i]])
          .sort((a, b) => b[0] - a[0])
          .slice(0, 3);
        return { work, painted, maxRows: Math.max(...shown), slowest };
      },
      { words: ["schmidt", "mitglied12", "1000", "özlem"], rounds, marked },
    );
  const typing = await typeWords(TYPING_ROUNDS, false);

  // The same keystrokes once more under Chromium's tracing: the main thread's CPU time from
  // the keystroke to the laid-out table, which waiting for a busy machine's cores does not
  // lengthen.
  await browser.startTracing(page, { categories: ["blink.user_timing"] });
  await typeWords(1, true);
  const { traceEvents } = JSON.parse((await browser.stopTracing()).toString());
  const marks = traceEvents
    .filter((e) => e.name === "keystroke" || e.name === "table-updated")
    .sort((a, b) => a.ts - b.ts);
  const keystrokeCpu = [];
  for (let i = 0; i + 1 < marks.length; i++) {
    const [from, to] = [marks[i], marks[i + 1]];
    if (from.name === "keystroke" && to.name === "table-updated" && from.tts && to.tts)
      keystrokeCpu.push((to.tts - from.tts) / 1000);
  }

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
  const c = keystrokeCpu.length > 0 ? stats(keystrokeCpu) : null;
  const p = stats(typing.painted);
  const f = stats(firstRender);
  const a = stats(allRender);
  const r1 = stats(firstRequest);
  const rAll = stats(allRequest);
  console.log(
    `Mitglieder-Bildschirm mit ${members} Mitgliedern (${COUNT} + ${members - COUNT} aus der Vorlage), Chromium headless, ${RUNS} Durchläufe`,
  );
  console.log(
    `  Klick → erste Zeilen gemalt:                Median ${ms(f.median)}, Max ${ms(f.max)}`,
  );
  console.log(
    `  Klick → alle Mitglieder geladen, gemalt:    Median ${ms(a.median)}, Max ${ms(a.max)}`,
  );
  console.log(
    `  Lesen der Liste (REST), ${sizes.length === 1 ? "eine Antwort" : `${sizes.length} Antworten`}: ${sizes.map(kb).join(" + ")}`,
  );
  console.log(
    `    erste Antwort:                            Median ${ms(r1.median)}, Max ${ms(r1.max)}`,
  );
  console.log(
    `    ganze Liste:                              Median ${ms(rAll.median)}, Max ${ms(rAll.max)}`,
  );
  console.log(`  Gerenderte Tabellenzeilen (ohne Suche):      ${rendered}`);
  console.log(`  Tastendruck in der Suche, ${typing.work.length} Anschläge:`);
  console.log(
    `    Eingabe → Tabelle aktualisiert + Layout:  Median ${ms(w.median)}, p95 ${ms(w.p95)}, Max ${ms(w.max)}`,
  );
  console.log(
    `    Eingabe → nächstes Bild gemalt:           Median ${ms(p.median)}, p95 ${ms(p.p95)}, Max ${ms(p.max)}`,
  );
  if (c)
    console.log(
      `    CPU-Zeit des Hauptthreads bis Layout:     Median ${ms(c.median)}, p95 ${ms(c.p95)}, Max ${ms(c.max)} (${keystrokeCpu.length} Anschläge)`,
    );
  console.log(
    `    langsamste Anschläge: ${typing.slowest.map(([t, text]) => `"${text}" ${ms(t)}`).join(", ")}`,
  );
  console.log(`  Höchstens gerenderte Zeilen beim Tippen:     ${typing.maxRows}`);
  console.log(
    `  Ans Ende gescrollt: ${scrolled.rows} Zeilen im DOM, letzte Zeile sichtbar: ${scrolled.lastRowVisible ? "ja" : "nein"}`,
  );
  const fixed = (value) => value.toFixed(1);
  figure("Klick → erste Zeilen (Median)", fixed(f.median), "ms");
  figure("Klick → erste Zeilen (Max)", fixed(f.max), "ms");
  figure("Klick → alle Zeilen (Median)", fixed(a.median), "ms");
  figure("REST erste Antwort (Median)", fixed(r1.median), "ms");
  figure("REST ganze Liste (Median)", fixed(rAll.median), "ms");
  figure("Antworten der Liste", sizes.length, "");
  figure("Größe ganze Liste", Math.round(Math.max(0, ...sizes) / 1024), "KB");
  figure("Tastendruck → Tabelle (Median)", fixed(w.median), "ms");
  figure("Tastendruck → Tabelle (p95)", fixed(w.p95), "ms");
  figure("Tastendruck → Tabelle (Max)", fixed(w.max), "ms");
  figure("Tastendruck → gemalt (Median)", fixed(p.median), "ms");
  figure("Tastendruck → gemalt (p95)", fixed(p.p95), "ms");
  if (c) {
    figure("Tastendruck CPU (Median)", fixed(c.median), "ms");
    figure("Tastendruck CPU (p95)", fixed(c.p95), "ms");
  }
} finally {
  await browser?.close().catch(() => {});
  await server?.close().catch(() => {});
  if (backendStarted) await backendDown(dataDir).catch((error) => console.error(String(error)));
  await rm(work, { recursive: true, force: true }).catch(() => {});
}
