// The member table as the real window lays it out: every row as high as the row window
// reckons, each cell's content inside its cell and centred in its row, a name that fits
// shown whole and a long one cut off at its end only, also in the rows a keystroke in the
// search refills. The window's engine lays tables out differently from Chromium's, so
// what the table's CSS does is seen here.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { psql } from "../browser-window/export-in-window.mjs";
import { openOfficeInWindow } from "./office-window.mjs";
import { WebDriverSession } from "./webdriver.mjs";

// MEMBER_ROW_HEIGHT of the member table: the row window places its rows by it.
const ROW_HEIGHT = 52;
const dbDir = join(process.env.TESSARO_DESKTOP_WORK, "backend/db");
const artifacts = join(process.env.TESSARO_ARTIFACTS ?? "/tmp", "desktop");
const org = process.env.TESSARO_DEMO_ORGANIZATION_ID;
const LONG_LAST_NAME = "Aaberg-Langenscheidt-Hohenzollern-Wittgenstein-Sayn-Berleburg";
// Sorted first by last name, so their rows are at the top: a provisional one with its badge,
// and one without e-mail, number or category, whose cells show a dash.
const ADDED = [LONG_LAST_NAME, "Aabel", "Aachen"];
let session;

before(async () => {
  mkdirSync(artifacts, { recursive: true });
  psql(
    dbDir,
    `insert into public.members (organization_id, last_name, first_name, email, member_number,
       category_id, is_confirmed)
     select '${org}', v.last_name, v.first_name, v.email, v.member_number,
            case when v.member_number is not null then
              (select id from public.member_categories where organization_id = '${org}'
                order by name limit 1) end,
            v.confirmed
       from (values ('${LONG_LAST_NAME}', 'Maximiliane-Friederike', 'lang@verein.example', '9801', true),
                    ('Aabel', 'Jörg', 'joerg.aabel@verein.example', '9802', false),
                    ('Aachen', 'Ülla', null, null, true))
         as v(last_name, first_name, email, member_number, confirmed)`,
  );
  // the members the other tests in this window left, and these
  const count = Number(
    psql(dbDir, `select count(*) from public.members where organization_id = '${org}'`).trim(),
  );
  session = await WebDriverSession.startProgram();
  await openOfficeInWindow(session, "/members");
  await session.waitFor(
    `return document.querySelector('.members-table')?.getAttribute('aria-rowcount') === '${count + 1}'`,
    `the whole register of ${count} members`,
  );
});

after(async () => {
  await session?.close();
  psql(
    dbDir,
    `delete from public.members where organization_id = '${org}'
       and last_name in (${ADDED.map((last) => `'${last}'`).join(", ")})`,
  );
});

/**
 * The shown member rows, measured in the window after the next frame: each row's box, and
 * for each cell its box (without its bottom border), the box around what it shows (its text
 * and its elements: dot, badge, pill, buttons) and whether its text runs beyond it.
 */
const measureRows = () =>
  session.run(`
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    const box = (r) => ({ top: r.top, bottom: r.bottom, left: r.left, right: r.right });
    const shownBox = (cell) => {
      const boxes = [];
      const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!node.data.trim()) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        boxes.push(...range.getClientRects());
      }
      for (const element of cell.querySelectorAll('.color-dot, .badge-provisional, .pill, button'))
        boxes.push(element.getBoundingClientRect());
      if (boxes.length === 0) return null;
      return {
        top: Math.min(...boxes.map((b) => b.top)),
        bottom: Math.max(...boxes.map((b) => b.bottom)),
        left: Math.min(...boxes.map((b) => b.left)),
        right: Math.max(...boxes.map((b) => b.right)),
      };
    };
    const cutAtEnd = (element) => element.scrollWidth > element.clientWidth + 1;
    const cutBelow = (element) => element.scrollHeight > element.clientHeight + 1;
    const named = (element) => element.className || element.tagName;
    const rows = document.querySelectorAll('.members-table tbody tr:not(.data-table__spacer)');
    return [...rows].map((row) => ({
      name: row.querySelector('.member-name').textContent,
      row: box(row.getBoundingClientRect()),
      cells: [...row.cells].map((cell) => {
        const border = parseFloat(getComputedStyle(cell).borderBottomWidth) || 0;
        const r = cell.getBoundingClientRect();
        const parts = [cell, ...cell.querySelectorAll('span')];
        return {
          cell: { ...box(r), bottom: r.bottom - border },
          shown: shownBox(cell),
          cutAtEnd: parts.filter(cutAtEnd).map(named),
          cutBelow: parts.filter(cutBelow).map(named),
        };
      }),
    }));`);

/** Every row as high as the row window reckons, each cell's content inside it and centred. */
function assertLaidOut(rows, what) {
  assert.ok(rows.length > 0, `${what}: keine Zeilen`);
  rows.forEach(({ name, row, cells }, i) => {
    const at = `${what}, Zeile ${i} (${name})`;
    assert.ok(
      Math.abs(row.bottom - row.top - ROW_HEIGHT) < 0.5,
      `${at}: ${row.bottom - row.top} px hoch`,
    );
    if (i > 0) {
      const step = row.top - rows[i - 1].row.top;
      assert.ok(Math.abs(step - ROW_HEIGHT) < 0.5, `${at}: ${step} px unter der vorigen`);
    }
    cells.forEach(({ cell, shown, cutAtEnd, cutBelow }, column) => {
      assert.ok(shown, `${at}, Spalte ${column}: zeigt nichts`);
      assert.deepEqual(cutBelow, [], `${at}, Spalte ${column}: unten abgeschnitten`);
      const inside = `${at}, Spalte ${column}: ${JSON.stringify(shown)} in ${JSON.stringify(cell)}`;
      assert.ok(shown.bottom - shown.top > 8, `${inside}: zu niedrig`);
      assert.ok(
        shown.top >= cell.top - 0.5 && shown.bottom <= cell.bottom + 0.5,
        `${inside}: ragt heraus`,
      );
      // text cut off at its end (a long e-mail address) runs on beyond its cell, unseen
      if (cutAtEnd.length === 0)
        assert.ok(
          shown.left >= cell.left - 0.5 && shown.right <= cell.right + 0.5,
          `${inside}: ragt heraus`,
        );
      const offCentre = (shown.top + shown.bottom) / 2 - (cell.top + cell.bottom) / 2;
      assert.ok(Math.abs(offCentre) <= 2, `${inside}: ${offCentre.toFixed(1)} px neben der Mitte`);
    });
  });
}

const byName = (rows, name) => {
  const found = rows.find((r) => r.name === name);
  assert.ok(found, `keine Zeile „${name}“ unter ${rows.map((r) => r.name).join(" | ")}`);
  return found;
};

test("the register's rows are laid out whole and centred, a long name cut off at its end", async () => {
  const rows = await measureRows();
  assert.ok(rows.length >= 8, `${rows.length} Zeilen`);
  writeFileSync(
    join(artifacts, "members-table.png"),
    Buffer.from(await session.cmd("GET", "screenshot"), "base64"),
  );
  assertLaidOut(rows, "Register");
  // The long name is cut off where it ends, in its row's height; the others are shown whole.
  const long = byName(rows, `${LONG_LAST_NAME}, Maximiliane-Friederike`);
  assert.deepEqual(long.cells[0].cutAtEnd, ["member-name"]);
  for (const { name, cells } of rows.filter((r) => r !== long))
    assert.deepEqual(cells[0].cutAtEnd, [], `${name}: abgeschnitten`);
  // the badge of a provisional member stays beside the name
  const provisional = byName(rows, "Aabel, Jörg");
  assert.ok(provisional.cells[0].shown.right - provisional.cells[0].shown.left > 60);
});

test("the rows a keystroke in the search refills keep their height and centring", async () => {
  for (const [text, first] of [
    ["a", null],
    ["aa", "Aabel, Jörg"],
    ["aac", "Aachen, Ülla"],
    ["er", null],
  ]) {
    await session.type('input[type="search"]', text);
    await session.waitFor(
      `return document.querySelector('input[type="search"]').value === ${JSON.stringify(text)}`,
      `„${text}“ im Suchfeld`,
    );
    const rows = await measureRows();
    if (first)
      assert.ok(
        rows.some((r) => r.name === first),
        `${text}: ${first} fehlt`,
      );
    assertLaidOut(rows, `Suche „${text}“`);
  }
});
