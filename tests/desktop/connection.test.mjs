// Losing the local backend in the real window: the web view words a request without answer
// differently from Chromium, and the program must still tell the user, and recover.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { startGateway, stopGateway } from "../e2e/lib/backend.mjs";
import { WebDriverSession } from "./webdriver.mjs";

const NO_CONNECTION = "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.";
// The probe runs every 30 s; a little more for the request and the drawing.
const PROBE_WAIT_MS = 40_000;

let session;
let gatewayStopped = false;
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
  await session?.close();
});

test("the banner shows a stopped backend within the probe interval and goes when it is back", async () => {
  await session.run(`localStorage.clear(); location.href = '/login'; return true;`);
  await session.waitFor(`return !!document.querySelector('#login-email')`, "the sign-in screen");
  await session.type("#login-email", process.env.TESSARO_DEMO_EMAIL);
  await session.type("#login-password", process.env.TESSARO_DEMO_PASSWORD);
  await session.click(".login-form__submit");
  await session.waitFor(`return location.pathname === '/dashboard'`, "the dashboard");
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
