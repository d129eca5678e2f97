// The office in the real window against the local backend: registration,
// sign-in, and the way into the office for a user with an organization.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { signInInWindow, submitSignIn } from "./office-window.mjs";
import { WebDriverSession } from "./webdriver.mjs";

let session;
const artifacts = join(process.env.TESSARO_ARTIFACTS ?? "/tmp", "desktop");
const path = () => session.run(`return location.pathname`);

before(async () => {
  session = await WebDriverSession.startProgram();
  await session.waitFor(`return !!document.querySelector('.start-page')`, "the start page");
});

after(async () => {
  await session?.close();
});

async function keepScreenshot(name) {
  const png = await session.cmd("GET", "screenshot");
  writeFileSync(join(artifacts, name), Buffer.from(png, "base64"));
}

test("a new user registers and signs in, and is led to create the organization", async () => {
  await session.click(".start-page__half--office");
  await session.waitFor(`return location.pathname === '/login'`, "the sign-in screen");

  const email = `neu-${Date.now()}@verein.example`;
  await session.click(`//button[normalize-space()='Registrieren']`);
  await session.type("#login-email", email);
  await session.type("#login-password", "geheim123");
  await session.type("#login-confirmation", "geheim123");
  await session.click(".login-form__submit");
  await session.waitFor(
    `return !document.querySelector('#login-confirmation')`,
    "the switch back to sign-in",
  );

  await submitSignIn(session, { email, password: "geheim123" });
  await session.waitFor(`return location.pathname === '/onboarding'`, "onboarding");
  await keepScreenshot("onboarding.png");

  await session.click(`//button[normalize-space()='Einladung annehmen']`);
  await session.waitFor(`return !!document.querySelector('#invitation-code')`, "the code field");
  await keepScreenshot("onboarding-accept-invitation.png");
});

test("the demo user reaches the office, and the session outlives a reload", async () => {
  await signInInWindow(session, { forgetSession: true });
  await session.waitFor(
    `return document.body.innerText.includes(${JSON.stringify(process.env.TESSARO_DEMO_EMAIL)})`,
    "the e-mail address in the sidebar",
  );
  await session.run(`location.reload(); return true;`);
  await session.waitFor(
    `return document.readyState === 'complete' && location.pathname === '/dashboard' && document.body.innerText.includes('Abmelden')`,
    "the office after reload",
  );
  assert.equal(await path(), "/dashboard");
  await keepScreenshot("dashboard.png");
});

test("the board sees its colleagues in the settings", async () => {
  await session.click(`//nav//button[contains(normalize-space(), 'Einstellungen')]`);
  await session.waitFor(
    `const row = document.querySelector('[data-testid="colleague"]');
     if (!row || !row.textContent.includes(${JSON.stringify(process.env.TESSARO_DEMO_EMAIL)})) return false;
     document.getElementById('settings-colleagues-title').scrollIntoView();
     return true;`,
    "the demo user among the colleagues",
  );
  await keepScreenshot("colleagues.png");
});
