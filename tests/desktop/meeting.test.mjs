// A meeting's day in the real window: the office creates a meeting through the form, typing
// its date and time into the web view's own date and time fields, opens the hall display with
// the running meeting's codes, and writes a member card on the virtual reader.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { signInInWindow } from "./office-window.mjs";
import { WebDriverSession } from "./webdriver.mjs";
import { cardControl } from "./virtual-card.mjs";

const artifacts = join(process.env.TESSARO_ARTIFACTS ?? "/tmp", "desktop");
let session;

const button = (label) => `//button[normalize-space()=${JSON.stringify(label)}]`;
// The input a label names, inside `scope` (an XPath).
const field = (scope, label) =>
  `${scope}//input[@id=${scope}//label[normalize-space()=${JSON.stringify(label)}]/@for]`;
const bodyHas = (text) => `return document.body.innerText.includes(${JSON.stringify(text)})`;

async function screenshot(name) {
  const png = await session.cmd("GET", "screenshot");
  writeFileSync(join(artifacts, `${name}.png`), Buffer.from(png, "base64"));
}

/** Sends keys to an element as typed, without clearing it first. */
async function keys(selector, text) {
  const id = await session.find(selector);
  await session.cmd("POST", `element/${id}/value`, { text });
}

const go = (path) =>
  session.run(
    `history.pushState(null, '', ${JSON.stringify(path)}); dispatchEvent(new PopStateEvent('popstate')); return true;`,
  );

before(async () => {
  session = await WebDriverSession.startProgram();
  await signInInWindow(session, { forgetSession: true });
});

after(async () => {
  await cardControl("remove").catch(() => {});
  // The next tests expect the card as it was given.
  await cardControl("number 1007").catch(() => {});
  await session?.close();
});

test("a meeting made through the form keeps the date and time typed into the window's fields", async () => {
  await go("/events");
  await session.waitFor(
    `return [...document.querySelectorAll('button')].some((b) => b.innerText.trim() === '+ Neue Veranstaltung')`,
    "the events screen",
  );
  await session.click(button("+ Neue Veranstaltung"));
  const form = `//form[@aria-label='Neue Veranstaltung']`;
  await session.waitFor(
    `return !!document.querySelector('form[aria-label="Neue Veranstaltung"]')`,
    "the form",
  );
  const name = `Herbstversammlung ${Date.now()}`;
  await session.type(field(form, "Name *"), name);
  // The fields have a part each for month, day and year (the window's locale's order) and for
  // hours and minutes; the right arrow moves to the next part, as for a user.
  const next = "\uE014";
  await keys(field(form, "Datum *"), `12${next}24${next}2027`);
  await keys(field(form, "Uhrzeit"), `19${next}30`);
  const typed = await session.run(
    `return [...document.querySelectorAll('form[aria-label="Neue Veranstaltung"] input')]
       .filter((i) => i.type === 'date' || i.type === 'time').map((i) => i.value)`,
  );
  await screenshot("meeting-form-typed");
  assert.deepEqual(typed, ["2027-12-24", "19:30"]);
  await session.click(`${form}${button("Speichern")}`);
  await session.waitFor(
    `return !document.querySelector('form[aria-label="Neue Veranstaltung"]')`,
    "the saved meeting",
  );
  const card = await session.waitFor(
    `return [...document.querySelectorAll('[data-testid=event-card]')]
       .map((c) => c.innerText).find((t) => t.includes(${JSON.stringify(name)})) ?? false`,
    "the new meeting's card",
  );
  assert.ok(card.includes("24.12.2027, 19:30"), card);
});

test("the hall display shows the running meeting with the codes the office reveals", async () => {
  await go("/events");
  await session.waitFor(
    `return !!document.querySelector('[data-event-id="${process.env.TESSARO_DEMO_RUNNING_EVENT_ID}"]')`,
    "the running meeting's card",
  );
  await session.click(`[data-event-id="${process.env.TESSARO_DEMO_RUNNING_EVENT_ID}"]`);
  await session.click(button("👁 Einblenden"));
  const codes = JSON.parse(
    await session.waitFor(
      `const pair = document.querySelector('.codes__block--board .codes__pair');
       const values = pair ? [...pair.children].map((c) => c.innerText.trim()) : [];
       return values.length === 4 && !values[1].includes('•') && JSON.stringify(values);`,
      "the hall display's codes",
    ),
  );
  const [, boardId, , boardPin] = codes;
  const meeting = await session.run(`return document.querySelector('[role=dialog] h2')?.innerText`);

  await go("/board");
  await session.waitFor(
    `return [...document.querySelectorAll('label')].some((l) => l.innerText.includes('Anzeige-ID'))`,
    "the hall display's entry",
  );
  const entryField = (label) => `//label[span[normalize-space()='${label}']]//input`;
  await session.type(entryField("Anzeige-ID"), boardId);
  await session.type(entryField("Anzeige-PIN"), boardPin);
  await session.click(button("Anzeige starten"));
  await session.waitFor(
    `return !!document.querySelector('[data-testid=board-present]')`,
    "the hall display's figures",
    30000,
  );
  assert.equal(
    await session.run(`return document.querySelector('.hall-display__name').innerText`),
    meeting,
  );
  assert.match(
    await session.run(`return document.querySelector('[data-testid=board-required]').innerText`),
    /^\d+$/,
  );
  await screenshot("meeting-hall-display");
  await session.click(button("Beenden"));
});

test("a member card is written on the reader from the member list", async () => {
  await cardControl("blank");
  await cardControl("place");
  await go("/members");
  await session.waitFor(`return !!document.querySelector('.members-table')`, "the member list");
  const number = await session.run(
    `const row = [...document.querySelectorAll('.members-table tbody tr')]
       .find((r) => r.innerText.includes('Karte Beschreiben'));
     row.querySelector('.link-button--card').click();
     return row.querySelector('td.mono').innerText.trim();`,
  );
  const outcome = await session.waitFor(
    `const overlay = document.querySelector('[aria-label="NFC Karte beschreiben"]');
     return overlay && !overlay.querySelector('[role=progressbar]') && overlay.innerText;`,
    "the written card",
    40000,
  );
  assert.match(outcome, /Karte erfolgreich beschrieben/);
  const status = await cardControl("status");
  const area = /area=([0-9A-Fa-f]+)/.exec(status)?.[1] ?? "";
  assert.equal(Buffer.from(area, "hex").toString("latin1").replace(/\0+$/, ""), number, status);
  await screenshot("meeting-card-written");
});
