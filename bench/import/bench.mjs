// Importing a large member list in Debian's Chromium against the real local backend.
// Each run signs in a fresh office user, chooses a semicolon-separated Windows-1252 file
// and measures, by the page's own clock, (1) file chosen → preview with every row checked,
// (2) "importieren" → the answer that all rows were added painted, split into the page's
// part before the request, the request and the page's part after it. Then, each time for a
// fresh office user, the same rows (3) as one request to the gateway, as the window sends
// them, and (4) handed to the server function in the database directly, once into the
// fresh register and once more into the same one. Prints the figures.
import { mkdtemp, chmod, rm } from "node:fs/promises";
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

// The file's rows as the window sends them: [line, first name, last name, e-mail, number,
// category, active]; the header is line 1.
function wireRows(rows) {
  const wire = [];
  for (let i = 1; i <= rows; i++) {
    wire.push([
      i + 1,
      "Jürgen",
      `Weiß ${i}`,
      `m${i}@verein.example`,
      i % 3 ? String(20000 + i) : null,
      null,
      true,
    ]);
  }
  return wire;
}

async function signIn(env, user) {
  const answer = await fetch(`${env.BACKEND_URL}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: env.PUBLISHABLE_KEY, "Content-Type": "application/json" },
    body: JSON.stringify({ email: user.email, password: user.password }),
  });
  if (!answer.ok) throw new Error(`sign-in failed: ${answer.status} ${await answer.text()}`);
  return (await answer.json()).access_token;
}

async function organizationOf(user) {
  const id = await psql(
    dataDir,
    `select m.organization_id from public.organization_members m
       join auth.users u on u.id = m.user_id where u.email = :'email'`,
    { email: user.email },
  );
  return id.trim();
}

function checkAnswer(answer) {
  if (answer?.added !== ROWS || answer.errors?.length)
    throw new Error(`import refused: ${JSON.stringify(answer).slice(0, 300)}`);
}

// One request as the window sends it, body built and sent, answer read: the gateway and
// the server function, without the window.
async function requestAlone(env) {
  const user = await createOfficeUser(dataDir);
  const [token, organizationId] = await Promise.all([signIn(env, user), organizationOf(user)]);
  const start = performance.now();
  const answer = await fetch(`${env.BACKEND_URL}/rest/v1/rpc/import_members`, {
    method: "POST",
    headers: {
      apikey: env.PUBLISHABLE_KEY,
      Authorization: `Bearer ${token}`,
      "Content-Type": "application/json",
    },
    body: JSON.stringify({
      p_organization_id: organizationId,
      p_rows: wireRows(ROWS),
      p_new_categories: [],
    }),
  });
  const body = await answer.json();
  const elapsed = performance.now() - start;
  if (!answer.ok) throw new Error(`import request failed: ${answer.status}`);
  checkAnswer(body);
  return elapsed;
}

// The server function alone, timed inside the database as the office user with the claims of
// a real sign-in, each call its own committed transaction: the list into the fresh register,
// then the same list again, as when an export is imported back (its numbered rows are
// skipped, the others added once more). The rows are the ones wireRows gives, built in the
// database.
async function functionAlone(env) {
  const user = await createOfficeUser(dataDir);
  const token = await signIn(env, user);
  const claims = Buffer.from(token.split(".")[1], "base64url").toString("utf8");
  const call = `
     begin;
     create temporary table import_input on commit drop as
       select m.organization_id, (
         select jsonb_agg(jsonb_build_array(i + 1, 'Jürgen', 'Weiß ' || i, 'm' || i || '@verein.example',
           case when i % 3 <> 0 then (20000 + i)::text end, null, true) order by i)
         from generate_series(1, :rows) i) as rows
       from public.organization_members m join auth.users u on u.id = m.user_id
       where u.email = :'email';
     create temporary table import_took (ms numeric, answer json) on commit drop;
     grant select on import_input to authenticated;
     grant insert on import_took to authenticated;
     select set_config('request.jwt.claims', :'claims', true);
     set local role authenticated;
     do $$
     declare
       v_start timestamptz := clock_timestamp();
       v_answer json;
     begin
       v_answer := public.import_members((select organization_id from import_input),
                                         (select rows from import_input));
       insert into import_took
       values (extract(epoch from clock_timestamp() - v_start) * 1000, v_answer);
     end
     $$;
     reset role;
     select json_build_object('ms', ms, 'answer', answer) from import_took;
     commit;`;
  const took = [];
  for (let i = 0; i < 2; i++) {
    const out = await psql(dataDir, call, { email: user.email, rows: ROWS, claims });
    took.push(JSON.parse(out.trim().split("\n").at(-1)));
  }
  checkAnswer(took[0].answer);
  const again = took[1].answer;
  const numbered = ROWS - Math.floor(ROWS / 3);
  if (again?.added !== ROWS - numbered || again.skipped !== numbered)
    throw new Error(`re-import answered ${JSON.stringify(again).slice(0, 300)}`);
  return { first: Number(took[0].ms), again: Number(took[1].ms) };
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
  const sending = [];
  const answering = [];
  const showing = [];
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

    // The page notes when the file is chosen, the preview's button can be pressed, the button
    // is pressed, the request is handed to the browser and answered, and the answer is
    // painted; Playwright's own waiting polls every 500 ms after a while and would add up to
    // that much to each figure. The backend client looks fetch up on each call.
    await page.evaluate((label) => {
      const marks = {};
      window.__importBench = marks;
      const now = () => performance.now();
      const painted = (key) => requestAnimationFrame(() => (marks[key] ??= now()));
      const fetch = window.fetch;
      window.fetch = (input, init) => {
        if (!String(input).includes("/rpc/import_members")) return fetch(input, init);
        marks.sent = now();
        // Playwright's protocol copies a text body into its request events, base64 and all
        // (for this list a tenth to a third of a second); a Blob body it leaves alone. The
        // server gets the same bytes, and the window has no such protocol attached.
        const body = typeof init?.body === "string" ? new Blob([init.body]) : init?.body;
        return fetch(input, { ...init, body }).then((answer) => {
          marks.received = now();
          return answer;
        });
      };
      document.addEventListener(
        "change",
        (event) => {
          if (event.target instanceof HTMLInputElement && event.target.type === "file")
            marks.chosen = now();
        },
        true,
      );
      document.addEventListener(
        "click",
        (event) => {
          if (
            event.target instanceof Element &&
            event.target.closest("button")?.textContent === label
          )
            marks.clicked = now();
        },
        true,
      );
      new MutationObserver((_, observer) => {
        if (marks.chosen && !marks.ready) {
          const button = [...document.querySelectorAll("[role=dialog] button")].find(
            (b) => b.textContent === label,
          );
          if (button && !button.disabled) painted("ready");
        }
        if (
          marks.clicked &&
          document.querySelector("[role=dialog] [role=status], [role=dialog] [role=alert]")
        ) {
          painted("answered");
          observer.disconnect();
        }
      }).observe(document.body, {
        subtree: true,
        childList: true,
        characterData: true,
        attributes: true,
      });
    }, `${ROWS} Mitglieder importieren`);

    await dialog
      .getByLabel("Mitgliederliste wählen")
      .setInputFiles({ name: "gross.csv", mimeType: "text/csv", buffer: file });
    // waiting on the page's own marks, once a frame: locator queries polled meanwhile would
    // keep the page busy while it is being measured
    const marked = (key, timeout) =>
      page.waitForFunction((k) => window.__importBench[k], key, { timeout, polling: "raf" });
    await marked("ready", 120_000);
    await dialog.getByRole("button", { name: `${ROWS} Mitglieder importieren` }).click();
    await marked("answered", 300_000);
    const refused = await dialog.getByRole("alert").allInnerTexts();
    if (refused.length > 0) throw new Error(`import refused: ${refused.join(" / ")}`);
    await dialog.getByText(`${ROWS} Mitglieder hinzugefügt, 0 übersprungen.`).waitFor();
    const marks = await page.evaluate(() => window.__importBench);
    checking.push(marks.ready - marks.chosen);
    writing.push(marks.answered - marks.clicked);
    sending.push(marks.sent - marks.clicked);
    answering.push(marks.received - marks.sent);
    showing.push(marks.answered - marks.received);
    await context.close();
  }

  const requests = [];
  const functions = [];
  for (let run = 0; run < RUNS; run++) {
    requests.push(await requestAlone(env));
    functions.push(await functionAlone(env));
  }

  const lines = [
    ["file chosen → every row checked, preview shown", median(checking)],
    ['"importieren" → all rows written', median(writing)],
    ["  click → request handed to the browser", median(sending)],
    ["  request → answer (network, gateway, database)", median(answering)],
    ["  answer → painted", median(showing)],
    ["together", median(checking) + median(writing)],
    ["the same rows as one request, without the window", median(requests)],
    ["the server function alone, in the database", median(functions.map((f) => f.first))],
    ["the same list again into that register (re-import)", median(functions.map((f) => f.again))],
  ];
  console.log(`member import, ${ROWS} rows, ${RUNS} runs (median)`);
  const width = Math.max(...lines.map(([label]) => label.length));
  for (const [label, value] of lines) {
    console.log(`  ${label.padEnd(width)}  ${ms(value)}`);
    figure(label.trim(), Math.round(value), "ms");
  }
} finally {
  await browser?.close().catch(() => {});
  await server?.close().catch(() => {});
  if (backendStarted) await backendDown(dataDir).catch(() => {});
  await rm(work, { recursive: true, force: true }).catch(() => {});
}
