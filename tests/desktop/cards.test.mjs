// Cards through the real window: the page calls the host, the host talks to
// pcscd, the virtual reader and the virtual member card.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { WebDriverSession } from "./webdriver.mjs";
import { cardControl } from "./virtual-card.mjs";

let session;

before(async () => {
  session = await WebDriverSession.startProgram();
  await session.waitFor(`return document.readyState === 'complete'`, "the UI");
});

after(async () => {
  await session
    ?.run(`await window.__TESSARO_HOST__.invoke('stop_nfc_listener'); return true;`)
    .catch(() => {});
  await session?.close();
});

test("the reader check finds the virtual reader", async () => {
  const answer = JSON.parse(
    await session.run(
      `return JSON.stringify(await window.__TESSARO_HOST__.invoke('nfc_check_reader', {}))`,
    ),
  );
  assert.deepEqual(answer, {
    success: true,
    message: "Kartenleser gefunden: Virtual PCD 00 00",
    failure: null,
    memberNumber: null,
    chipUid: null,
  });
});

test("the listener reports each placement of a card to the page once", async () => {
  await cardControl("number 1007");
  await cardControl("place");
  await session.run(`
    window.__reads = [];
    window.__off = await window.__TESSARO_HOST__.listen('nfc-card-read', (e) => window.__reads.push(e.payload));
    await window.__TESSARO_HOST__.invoke('start_nfc_listener');
    return true;`);
  await session.waitFor(`return window.__reads.length === 1`, "the first card event");

  await cardControl("remove");
  await new Promise((r) => setTimeout(r, 1500));
  await cardControl("number 1012");
  await cardControl("place");
  await session.waitFor(
    `return window.__reads.length === 2`,
    "the event after placing the card again",
  );
  await new Promise((r) => setTimeout(r, 1500));

  const reads = await session.run(`return JSON.stringify(window.__reads)`);
  assert.deepEqual(JSON.parse(reads), [{ member_number: "1007" }, { member_number: "1012" }]);

  // An unsubscribed page gets nothing more.
  await session.run(`await window.__off(); return true;`);
  await cardControl("remove");
  await cardControl("place");
  await new Promise((r) => setTimeout(r, 2000));
  assert.equal(await session.run(`return window.__reads.length`), 2);
});

test("an answer meant for the page before a reload does not settle a call of the reloaded page", async () => {
  await cardControl("remove");
  const reload = async () => {
    await session.cmd("POST", "refresh", {});
    await session.waitFor(
      `return document.readyState === 'complete' && !!window.__TESSARO_HOST__`,
      "the reloaded page",
    );
  };
  // A fresh page whose first call waits for a card (about 30 s), then the window reloads.
  await reload();
  await session.run(`window.__TESSARO_HOST__.invoke('nfc_scan'); return true;`);
  await reload();
  await new Promise((r) => setTimeout(r, 6000));

  // The new page's first call has the same number as the old one; it must
  // wait out its own 30 s instead of taking the old answer about 6 s early.
  await session.cmd("POST", "timeouts", { script: 60000 });
  const waited = await session.run(`
    const started = performance.now();
    await window.__TESSARO_HOST__.invoke('nfc_scan');
    return performance.now() - started;`);
  await session.cmd("POST", "timeouts", { script: 15000 });
  assert.ok(waited > 28000, `the call was settled after ${Math.round(waited)} ms`);
});
