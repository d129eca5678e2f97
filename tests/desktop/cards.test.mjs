// Cards through the real window: the page calls the host, the host talks to
// pcscd, the virtual reader and the virtual member card.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { WebDriverSession } from './webdriver.mjs';
import { cardControl } from './virtual-card.mjs';

let session;

before(async () => {
  session = await WebDriverSession.startProgram();
  await session.waitFor(`return document.readyState === 'complete'`, 'the UI');
});

after(async () => {
  await session?.run(`await window.__TESSARO_HOST__.invoke('stop_nfc_listener'); return true;`).catch(() => {});
  await session?.close();
});

test('the reader check finds the virtual reader', async () => {
  const answer = JSON.parse(await session.run(`return JSON.stringify(await window.__TESSARO_HOST__.invoke('nfc_check_reader', {}))`));
  assert.deepEqual(answer, { success: true, message: 'Kartenleser gefunden: Virtual PCD 00 00', uid: null });
});

test('the listener reports each placement of a card to the page once', async () => {
  await cardControl('number 1007');
  await cardControl('place');
  await session.run(`
    window.__reads = [];
    window.__off = await window.__TESSARO_HOST__.listen('nfc-card-read', (e) => window.__reads.push(e.payload));
    await window.__TESSARO_HOST__.invoke('start_nfc_listener');
    return true;`);
  await session.waitFor(`return window.__reads.length === 1`, 'the first card event');

  await cardControl('remove');
  await new Promise((r) => setTimeout(r, 1500));
  await cardControl('number 1012');
  await cardControl('place');
  await session.waitFor(`return window.__reads.length === 2`, 'the event after placing the card again');
  await new Promise((r) => setTimeout(r, 1500));

  const reads = await session.run(`return JSON.stringify(window.__reads)`);
  assert.deepEqual(JSON.parse(reads), [{ member_number: '1007' }, { member_number: '1012' }]);

  // An unsubscribed page gets nothing more.
  await session.run(`await window.__off(); return true;`);
  await cardControl('remove');
  await cardControl('place');
  await new Promise((r) => setTimeout(r, 2000));
  assert.equal(await session.run(`return window.__reads.length`), 2);
});
