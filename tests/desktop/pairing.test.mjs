// Pairing with a server in the association's network, in the program's window: the window
// trusts exactly the key its pairing text names. Caddy serves TLS on a loopback address of
// its own in front of a real gateway, with a certificate no authority signed, as a server
// set up for an office network does.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { TLS_HOST, startPairedServer } from "./paired-server.mjs";
import { WebDriverSession } from "./webdriver.mjs";
import { openDoor } from "./door-entry.mjs";
import { cardControl } from "./virtual-card.mjs";

const artifacts = join(process.env.TESSARO_ARTIFACTS ?? "/tmp", "desktop");
const ownConnection = {
  mode: "remote",
  url: process.env.BACKEND_URL,
  key: process.env.PUBLISHABLE_KEY,
};

let session;
let server;

async function shot(name) {
  const png = await session.cmd("GET", "screenshot");
  writeFileSync(join(artifacts, `${name}.png`), Buffer.from(png, "base64"));
}

async function pairWith(text) {
  await session.run(
    `history.pushState(null, '', '/connection'); dispatchEvent(new PopStateEvent('popstate')); return true;`,
  );
  await session.waitFor(
    `return !!document.querySelector('[data-testid=connection-current]')`,
    "the connection screen",
  );
  await session.click(`//button[@role='radio' and normalize-space()='Server im Vereinsnetz']`);
  await session.type("#connection-pairing", text);
  await session.click(`//button[normalize-space()='Verbinden']`);
}

before(async () => {
  server = await startPairedServer({ logFile: join(artifacts, "pairing-caddy.log") });
  session = await WebDriverSession.startProgram();
  await session.waitFor(`return !!document.querySelector('.start-page')`, "the start page");
});

after(async () => {
  await cardControl("remove").catch(() => {});
  // The tests after this one expect the window on the backend it was given.
  await session
    ?.run(
      `await window.__TESSARO_HOST__.invoke('save_connection', args[0]); return true;`,
      ownConnection,
    )
    .catch(() => {});
  await session?.close();
  await server?.stop();
});

test("a server showing another key than its pairing text names is refused in German, before any request", async () => {
  await pairWith(server.pairingText(server.strangerPin()));
  const shown = await session.waitFor(
    `return document.querySelector('[role=alert]')?.innerText || false`,
    "the refusal",
    20000,
  );
  assert.match(
    shown,
    new RegExp(
      `Der Server ${TLS_HOST.replaceAll(".", "\\.")} weist sich mit einem anderen Schlüssel aus`,
    ),
  );
  await shot("pairing-refused");
  assert.deepEqual(server.requestsReceived(), [], "the server saw no request");
  assert.deepEqual(await session.run(`return window.__TESSARO_CONNECTION__`), ownConnection);

  // A text that is no pairing text is refused on the screen, without asking anyone.
  await session.type("#connection-pairing", `${server.url} ${server.key}`);
  await session.click(`//button[normalize-space()='Verbinden']`);
  await session.waitFor(
    `return document.querySelector('[role=alert]')?.innerText.includes('Das ist kein Kopplungstext')`,
    "the refused text",
  );
});

test("the window pairs by the pasted text and reaches the server through TLS with its key", async () => {
  const office = await server.officeUser();
  await session.run(`window.__beforePairing = true; return true;`);
  await pairWith(server.pairingText());
  await session.waitFor(
    `return window.__beforePairing === undefined &&
       document.querySelector('[data-testid=connection-current]')?.innerText === ${JSON.stringify(`Aktuell: Server im Vereinsnetz ${server.url}`)}`,
    "the window loaded afresh on the paired server",
    30000,
  );
  assert.deepEqual(await session.run(`return window.__TESSARO_CONNECTION__`), {
    mode: "remote",
    url: server.url,
    key: server.key,
    pin: server.pin,
  });
  await shot("pairing-paired");
  // The page's own requests go through TLS to the paired server: a sign-in is answered.
  const signIn = await session.run(
    `const answer = await fetch(args[0] + '/auth/v1/token?grant_type=password', {
       method: 'POST',
       headers: { apikey: args[1], 'content-type': 'application/json' },
       body: JSON.stringify({ email: args[2], password: args[3] }),
     });
     return { status: answer.status, token: !!(await answer.json()).access_token };`,
    server.url,
    server.key,
    office.email,
    office.password,
  );
  assert.deepEqual(signIn, { status: 200, token: true });
  assert.ok(server.requestsReceived().length > 0, "the server saw the window's requests");
});

test("at the paired server's door a member card checks its member in", async () => {
  const door = await server.demoDoor();
  await cardControl("remove");
  await openDoor(session, { id: door.id.toLowerCase(), pin: door.pin, timeoutMs: 30000 });
  const name = await session.run(`
    const row = [...document.querySelectorAll('[data-testid="member-row"]')].find((r) => r.innerText.includes('#1003'));
    const [last, first] = row.querySelector('[data-testid="member-name"]').innerText.split(', ');
    return first + ' ' + last;`);
  await cardControl("number 1003");
  await cardControl("place");
  const banner = await session.waitFor(
    `const t = document.querySelector('[data-testid="card-banner"]')?.innerText ?? '';
     return t.includes('Eingecheckt') ? t : false;`,
    "the check-in banner",
    20000,
  );
  assert.equal(banner.trim(), `📡 ✅ Eingecheckt: ${name}`);
  await shot("pairing-door-checked-in");
  await cardControl("remove");
  await session.run(`await window.__TESSARO_HOST__.invoke('stop_nfc_listener'); return true;`);
});

test("a paired server that shows another key at the next start is named in the banner", async () => {
  // As if the server had been set up afresh with a new key since the pairing: the window
  // trusts a certificate for as long as it runs, so the key matters from the next start.
  await session.run(
    `await window.__TESSARO_HOST__.invoke('save_connection', args[0]); return true;`,
    { mode: "remote", url: server.url, key: server.key, pin: server.strangerPin() },
  );
  await session.close();
  session = await WebDriverSession.startProgram();
  const shown = await session.waitFor(
    `return document.querySelector('.connection-banner')?.innerText || false`,
    "the banner after the start",
    30000,
  );
  assert.match(shown, /weist sich mit einem anderen Schlüssel aus als bei der Kopplung/);
  // The whole reason is readable, not cut off at the window's edges.
  const fits = await session.run(`const banner = document.querySelector('.connection-banner');
    return banner.scrollWidth <= banner.clientWidth && banner.scrollHeight <= banner.clientHeight;`);
  assert.ok(fits, "the banner shows the whole reason");
  await shot("pairing-key-changed");
});
