// The five minutes of a first try without a card reader: a start with --seed-demo in an
// empty home shows its own way in, and the door lays the virtual demo card on the virtual
// reader, so a member is checked in through reader, listener, banner and figures. An
// ordinary start shows none of it.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { WebDriverSession } from "./webdriver.mjs";
import { cardControl } from "./virtual-card.mjs";
import { freePort, until } from "./plain-user.mjs";

const artifacts = join(process.env.TESSARO_ARTIFACTS ?? "/tmp", "desktop");
const home = join(process.env.TESSARO_DESKTOP_WORK, "demo-home");
const dataDir = join(home, ".local/share/com.veska.tessaro");
const sessions = [];
const children = [];

// The private pcscd of the test runs vpcd on a port of its own, named in its reader entry.
const vpcdPort = () =>
  /CHANNELID\s+(\d+)/.exec(
    readFileSync(join(process.env.TESSARO_CARDS_WORK, "reader.conf.d/vpcd"), "utf8"),
  )[1];

const shot = async (session, name) =>
  writeFileSync(
    join(artifacts, name),
    Buffer.from(await session.cmd("GET", "screenshot"), "base64"),
  );

/** The program in a window of its own driver, so its home and environment are the demo's. */
async function startDemo() {
  mkdirSync(home, { recursive: true });
  const port = await freePort();
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CONFIG_HOME: join(home, ".config"),
    TESSARO_VPCD_PORT: vpcdPort(),
  };
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  children.push(driver);
  const url = `http://127.0.0.1:${port}`;
  await until(
    () =>
      fetch(`${url}/status`).then(
        (r) => r.ok,
        () => false,
      ),
    "the driver",
    10000,
  );
  const session = await WebDriverSession.start(url, process.env.TESSARO_BIN, [
    "--automation",
    "--seed-demo",
  ]);
  sessions.push(session);
  return session;
}

const text = (session, testId) =>
  session.run(`return document.querySelector('[data-testid="${testId}"]')?.innerText ?? ''`);

const clickButton = (session, label) =>
  session.click(`//button[normalize-space(.)=${JSON.stringify(label)}]`);

after(async () => {
  for (const session of sessions) await session.close();
  for (const child of children) child.kill("SIGTERM");
  // The demo's backend stops with its last window; give it the moment it needs.
  await new Promise((r) => setTimeout(r, 5000));
  const backend = join(dataDir, "backend");
  if (existsSync(join(backend, "backend.env")))
    spawn(join(process.env.TESSARO_ROOT, "backend/local-backend.sh"), ["down", backend], {
      stdio: "ignore",
    });
});

test("an ordinary start shows no demo panel", async () => {
  const session = await WebDriverSession.startProgram();
  sessions.push(session);
  await session.waitFor(
    `return document.body.innerText.includes('Einlass-Terminal') &&
       window.__TESSARO_CONNECTION__ && window.__TESSARO_CONNECTION__.url !== ''`,
    "the start page",
  );
  assert.equal(
    await session.run(`return (await window.__TESSARO_HOST__.invoke('demo_info'))`),
    null,
  );
  await new Promise((r) => setTimeout(r, 1000));
  assert.equal(
    await session.run(`return !!document.querySelector('[data-testid="demo-panel"]')`),
    false,
  );
  await session.close();
});

test("a demo start leads from its start page through the office to a card at the door", async (t) => {
  // The suite's own card leaves the virtual reader to the demo card.
  await cardControl("remove");
  const session = await startDemo();
  // Whatever went wrong, the window's last state is kept.
  t.after(() => shot(session, "demo-last.png").catch(() => {}));

  // The start page names the way in once the program's own backend has created the demo.
  await session.waitFor(
    `return /@/.test(document.querySelector('[data-testid="demo-email"]')?.innerText ?? '')`,
    "the demo panel with its sign-in",
    240000,
  );
  await shot(session, "demo-start-page.png");
  const checkinId = await text(session, "demo-checkin-id");
  const pin = await text(session, "demo-checkin-pin");
  assert.match(checkinId, /^[A-Z0-9]{6}$/);
  assert.match(pin, /^[A-Z0-9]{4}$/);

  // The same way in is kept for later starts, readable by its owner only.
  const file = join(dataDir, "demo-access.json");
  assert.equal(statSync(file).mode & 0o777, 0o600);
  const kept = JSON.parse(readFileSync(file, "utf8"));
  assert.equal(kept.email, await text(session, "demo-email"));
  assert.equal(kept.checkinId, checkinId);

  // Sign in with nothing but what the window shows: the panel fills the form.
  await clickButton(session, "Im Büro anmelden");
  await session.waitFor(
    `return document.querySelector('input[type=password]')?.value !== ''`,
    "the filled sign-in form",
  );
  await session.click(`//form//button[@type='submit']`);
  await session.waitFor(
    `return document.querySelector('[data-testid="demo-badge"]')?.innerText === 'Demo-Verein'`,
    "the office marked as the demo's",
    30000,
  );
  await shot(session, "demo-office.png");

  // The door opens with the panel's codes, filled in by its button.
  await session.cmd("POST", "url", { url: "tessaro://app/" });
  await session.waitFor(
    `return !!document.querySelector('[data-testid="demo-checkin-id"]')`,
    "the start page again",
  );
  await clickButton(session, "Einlass öffnen");
  await session.waitFor(
    `return document.querySelector('input[placeholder="z.B. A1B2C3"]')?.value === ${JSON.stringify(checkinId)}`,
    "the filled entry form",
  );
  await session.click(`//form//button[@type='submit']`);
  await session.waitFor(
    `return document.body.innerText.includes('📡 NFC aktiv') &&
       !!document.querySelector('[data-testid="demo-card-panel"] select')`,
    "the door with its listener and the demo card",
    30000,
  );
  const before = Number(await text(session, "figure-present"));

  // Laying a demo member's card checks that member in, as a real card would.
  const chosen = await session.run(`
    const select = document.querySelector('[data-testid="demo-card-panel"] select');
    const option = select.options[2];
    select.value = option.value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
    return option.text;`);
  const [, lastName, firstName] = /^(.+), (.+) \(/.exec(chosen);
  await clickButton(session, "Karte auflegen");
  const banner = await session.waitFor(
    `const t = document.querySelector('[data-testid="card-banner"]')?.innerText ?? '';
     return t.includes('Eingecheckt') ? t : false;`,
    "the check-in banner",
    20000,
  );
  assert.ok(banner.includes(`${firstName} ${lastName}`), banner);
  await session.waitFor(
    `return document.querySelector('[data-testid="figure-present"]')?.innerText === '${before + 1}'`,
    "one more present",
  );
  await shot(session, "demo-card-checked-in.png");
  // The card is taken off again after a moment: the reader is free for the next one.
  await session.waitFor(
    `return /aufgelegt/.test(document.querySelector('[data-testid="demo-card-panel"]').innerText)`,
    "the card's answer",
    20000,
  );

  // A new member gets the blank demo card, written by the door as a real one would be.
  await clickButton(session, "+ Neues Mitglied");
  await session.type('input[aria-label="Vorname"]', "Nora");
  await session.type('input[aria-label="Nachname"]', "Neu");
  await clickButton(session, "Leere Karte auflegen");
  await clickButton(session, "📡 NFC Karte beschreiben");
  await session.waitFor(
    `return document.body.innerText.includes('Karte erfolgreich beschrieben!')`,
    "the written card",
    40000,
  );
  // Written, the card leaves the reader, so the door does not take it for a fresh one.
  await session.waitFor(
    `return document.querySelector('[data-testid="demo-card-panel"]').innerText.includes('beschrieben und wieder vom Leser genommen')`,
    "the written card taken away",
    20000,
  );
  await clickButton(session, "Schließen");
  await clickButton(session, "Mitglied erstellen");
  // The door's list keeps the new member; its banner leaves after a few seconds, which a
  // busy machine can take to answer the click.
  await session.waitFor(
    `return [...document.querySelectorAll('[data-testid="member-name"]')]
       .some((name) => name.innerText === 'Neu, Nora')`,
    "the new member in the door's list",
    20000,
  );
  assert.equal(await session.run(`return !!document.querySelector('.kiosk-form')`), false);
  await shot(session, "demo-new-member.png");
});
