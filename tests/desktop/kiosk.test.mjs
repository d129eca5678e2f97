// The door kiosk in the real window: entry with the demo event's codes, then the
// virtual member card laid on the virtual reader checks a member in and out; the door
// tells a missing reader and a blank card apart.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { WebDriverSession } from "./webdriver.mjs";
import { openDoor } from "./door-entry.mjs";
import { cardControl, plugReader } from "./virtual-card.mjs";

const artifacts = join(process.env.TESSARO_ARTIFACTS ?? "/tmp", "desktop");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let session;

// Without the demo event there is no door to open. That may pass as a skip on a developer's
// machine; under CI it means the demo seed failed, and the door went untested.
const underCi = !["", "0", "false"].includes((process.env.CI ?? "").toLowerCase());
const demoMissing = !process.env.TESSARO_DEMO_CHECKIN_ID;
const needsDemo = { skip: demoMissing && !underCi && "no demo event" };

function assertDemoEvent() {
  assert.ok(!demoMissing, "the demo event's codes are missing: the demo seed failed (backend.log)");
}

const bannerText = () =>
  session.run(`return document.querySelector('[data-testid="card-banner"]')?.innerText ?? ''`);

async function waitForBanner(prefix) {
  const text = await session.waitFor(
    `const t = document.querySelector('[data-testid="card-banner"]')?.innerText ?? '';
     return t.startsWith(${JSON.stringify(prefix)}) ? t : false;`,
    `the banner "${prefix}…"`,
  );
  return text.slice(prefix.length).trim();
}

before(async () => {
  mkdirSync(artifacts, { recursive: true });
  await cardControl("remove");
  session = await WebDriverSession.startProgram();
  await session.waitFor(`return document.readyState === 'complete'`, "the UI");
});

after(async () => {
  await session?.close();
});

test(
  "a member card on the reader checks its member in, and laid again out",
  needsDemo,
  async () => {
    assertDemoEvent();
    await openDoor(session, {
      id: process.env.TESSARO_DEMO_CHECKIN_ID.toLowerCase(),
      pin: process.env.TESSARO_DEMO_CHECKIN_PIN,
    });
    const access = JSON.parse(await session.run(`return sessionStorage.getItem('checkin_access')`));
    assert.match(access.doorKey, /^[0-9a-f]{64}$/, "the window keeps the door key");
    assert.deepEqual(Object.keys(access).sort(), ["doorKey", "eventId"], "no ID or PIN kept");

    const rowName = await session.run(`
    const row = [...document.querySelectorAll('[data-testid="member-row"]')].find((r) => r.innerText.includes('#1003'));
    const [last, first] = row.querySelector('[data-testid="member-name"]').innerText.split(', ');
    return first + ' ' + last;`);

    await cardControl("number 1003");
    await cardControl("place");
    assert.equal(await waitForBanner("📡 ✅ Eingecheckt: "), rowName);
    await session.waitFor(
      `return document.querySelector('[data-testid="figure-present"]').innerText === '1'`,
      "one present",
    );
    const png = await session.cmd("GET", "screenshot");
    writeFileSync(join(artifacts, "kiosk-card-checked-in.png"), Buffer.from(png, "base64"));

    // The card stays on the reader: no second toggle.
    await sleep(1500);
    assert.equal(
      await session.run(
        `return document.querySelector('[data-testid="figure-present"]').innerText`,
      ),
      "1",
    );

    await cardControl("remove");
    await sleep(1200);
    await cardControl("place");
    assert.equal(await waitForBanner("📡 ↩️ Ausgecheckt: "), rowName);
    await session.waitFor(
      `return document.querySelector('[data-testid="figure-present"]').innerText === '0'`,
      "nobody present",
    );
    assert.match(await bannerText(), /Ausgecheckt/);
    await cardControl("remove");
  },
);

const pageText = (text) => `return document.body.innerText.includes(${JSON.stringify(text)})`;

test(
  "the door says when no reader answers, comes back with the reader, and warns about a blank card",
  needsDemo,
  async () => {
    assertDemoEvent();
    const session_url = await session.cmd("GET", "url");
    assert.match(session_url, /\/checkin\/session\//, "the session of the first test is open");
    await cardControl("remove");
    await plugReader(false);
    try {
      // The session opens again from the window's hand-over, now without a reader.
      await session.cmd("POST", "url", { url: session_url });
      await session.waitFor(pageText("⚠️ Kein Kartenleser"), "the missing reader at the door");
      assert.equal(await session.run(pageText("📡 NFC aktiv")), false);
      const png = await session.cmd("GET", "screenshot");
      writeFileSync(join(artifacts, "kiosk-no-reader.png"), Buffer.from(png, "base64"));
    } finally {
      await plugReader(true);
    }
    await session.waitFor(pageText("📡 NFC aktiv"), "the door active again with the reader");
    assert.equal(await session.run(pageText("⚠️ Kein Kartenleser")), false);

    await cardControl("blank");
    await cardControl("place");
    assert.equal(await waitForBanner("⚠️ Karte nicht lesbar"), "");
    const png = await session.cmd("GET", "screenshot");
    writeFileSync(join(artifacts, "kiosk-unreadable-card.png"), Buffer.from(png, "base64"));
    await cardControl("remove");
    await cardControl("number 1007");
  },
);
