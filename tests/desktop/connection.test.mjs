// Losing the local backend in the real window: the web view words a request without answer
// differently from Chromium, and the program must still tell the user, and recover. And the
// "Verbindung" screen in the window, against real backends: the program itself checks a
// server, stores the setting and loads the window afresh on the other backend.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { backendDown, backendUp, startGateway, stopGateway } from "../e2e/lib/backend.mjs";
import { signInInWindow } from "./office-window.mjs";
import { freePort } from "./plain-user.mjs";
import { WebDriverSession } from "./webdriver.mjs";

const NO_CONNECTION = "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.";
// The probe runs every 30 s; a little more for the request and the drawing.
const PROBE_WAIT_MS = 40_000;

let session;
let gatewayStopped = false;
let otherDir = null;
const ownConnection = {
  mode: "remote",
  url: process.env.BACKEND_URL,
  key: process.env.PUBLISHABLE_KEY,
};
const artifacts = join(process.env.TESSARO_ARTIFACTS ?? "/tmp", "desktop");
const backendDir = join(process.env.TESSARO_DESKTOP_WORK ?? "", "backend");
const backendPort = () => Number(new URL(process.env.BACKEND_URL).port);
const bodyHas = (text) => `return document.body.innerText.includes(${JSON.stringify(text)})`;

async function screenshot(name) {
  const png = await session.cmd("GET", "screenshot");
  writeFileSync(join(artifacts, `${name}.png`), Buffer.from(png, "base64"));
}

// Clicked from the page: until the banner takes its own space it lies over the first items.
const clickNavigation = (label) =>
  session.run(
    `[...document.querySelectorAll("nav button")].find((b) => b.innerText.includes(${JSON.stringify(label)})).click(); return true;`,
  );

async function openMembers() {
  await clickNavigation("Mitglieder");
  await session.waitFor(`return location.pathname === '/members'`, "the members screen");
}

before(async () => {
  session = await WebDriverSession.startProgram();
  await session.waitFor(`return !!document.querySelector('.start-page')`, "the start page");
});

after(async () => {
  if (gatewayStopped) await startGateway(backendDir, { port: backendPort(), corsOrigins: [] });
  if (otherDir) {
    // The tests after this one expect the window on the backend it was given.
    await session
      ?.run(
        `await window.__TESSARO_HOST__.invoke('save_connection', args[0]); return true;`,
        ownConnection,
      )
      .catch(() => {});
    await backendDown(join(otherDir, "backend")).catch(() => {});
    rmSync(otherDir, { recursive: true, force: true });
  }
  await session?.close();
});

test("the banner shows a stopped backend within the probe interval and goes when it is back", async () => {
  await signInInWindow(session, { forgetSession: true });
  await openMembers();
  await session.waitFor(`return !!document.querySelector('.members-table')`, "the member list");

  await stopGateway(backendDir);
  gatewayStopped = true;
  await session.waitFor(
    `return !!document.querySelector('.connection-banner') && document.body.innerText.includes(${JSON.stringify(NO_CONNECTION)})`,
    "the connection banner",
    PROBE_WAIT_MS,
  );
  // A screen opened now shows its failed load as such, never as an empty register.
  await clickNavigation("Dashboard");
  await openMembers();
  await session.waitFor(
    `return !!document.querySelector('.error-banner') && document.querySelector('.error-banner').innerText.includes(${JSON.stringify(NO_CONNECTION)})`,
    "the members screen's error",
  );
  const text = await session.run(`return document.body.innerText`);
  assert.ok(!text.includes("Noch keine Mitglieder angelegt."), text);
  assert.ok(!text.includes("0 bestätigte Mitglieder"), text);
  assert.ok(!/Load failed|Failed to fetch|TypeError/.test(text), text);
  await screenshot("connection-lost");

  await startGateway(backendDir, { port: backendPort(), corsOrigins: [] });
  gatewayStopped = false;
  await session.waitFor(
    `return !document.querySelector('.connection-banner') && !document.querySelector('.error-banner') && !!document.querySelector('.members-table')`,
    "the banner gone and the member list loaded again",
    PROBE_WAIT_MS,
  );
  assert.equal(await session.run(bodyHas(NO_CONNECTION)), false);
  await screenshot("connection-back");
});

test("the connection screen checks servers through the program and moves the window onto another backend", async () => {
  otherDir = mkdtempSync("/tmp/tessaro-other-");
  // The cluster runs as another user when we are root; it must reach its folder.
  chmodSync(otherDir, 0o755);
  const other = await backendUp(join(otherDir, "backend"), {
    port: await freePort(),
    corsOrigins: [],
  });

  await session.run(
    `history.pushState(null, '', '/connection'); dispatchEvent(new PopStateEvent('popstate')); return true;`,
  );
  await session.waitFor(bodyHas(`Aktuell: Server ${ownConnection.url}`), "the connection screen");
  await session.click(`//button[@role='radio' and normalize-space()='Server']`);

  const check = async (url, key, verdict) => {
    await session.type("#connection-url", url);
    await session.type("#connection-key", key);
    await session.click(`//button[normalize-space()='Verbindung prüfen']`);
    return session.waitFor(
      `const found = [...document.querySelectorAll('[role=alert], [role=status]')]
         .map((e) => e.innerText).find((t) => t.includes(${JSON.stringify(verdict)}));
       return found ?? false;`,
      `"${verdict}"`,
      20000,
    );
  };
  const refusals = [
    [
      "http://tessaro.example.org",
      other.PUBLISHABLE_KEY,
      "Die Adresse muss mit https:// beginnen (http:// nur für diesen Rechner).",
    ],
    [
      `http://127.0.0.1:${await freePort()}`,
      other.PUBLISHABLE_KEY,
      "Der Server ist nicht erreichbar. Prüfe die Adresse und die Netzwerkverbindung.",
    ],
    [
      other.BACKEND_URL,
      "falscher-schluessel",
      "Der Server lehnt den Schlüssel ab. Prüfe den Schlüssel.",
    ],
  ];
  for (const [url, key, verdict] of refusals) {
    const shown = await check(url, key, verdict);
    assert.ok(!shown.includes("Verbindung erfolgreich"), shown);
  }
  await check(other.BACKEND_URL, other.PUBLISHABLE_KEY, "Verbindung erfolgreich geprüft.");
  await screenshot("connection-screen-checked");

  await session.run(`window.__beforeSave = true; return true;`);
  await session.click(`//button[normalize-space()='Speichern']`);
  await session.waitFor(
    `return window.__beforeSave === undefined && ${JSON.stringify(`Aktuell: Server ${other.BACKEND_URL}`)} === document.querySelector('[data-testid=connection-current]')?.innerText`,
    "the window loaded afresh on the other backend",
    30000,
  );
  assert.deepEqual(await session.run(`return window.__TESSARO_CONNECTION__`), {
    mode: "remote",
    url: other.BACKEND_URL,
    key: other.PUBLISHABLE_KEY,
  });
  // The window's content policy now lets the page reach the other backend only.
  const reach = (url) =>
    session.run(
      `try { return (await fetch(args[0] + '/auth/v1/health', { headers: { apikey: args[1] } })).status; }
       catch { return 'blocked'; }`,
      url,
      other.PUBLISHABLE_KEY,
    );
  assert.equal(await reach(other.BACKEND_URL), 200);
  assert.equal(await reach(ownConnection.url), "blocked");
  await screenshot("connection-screen-moved");
});
