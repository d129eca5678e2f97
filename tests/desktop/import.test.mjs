// The member import in the real window: a workbook given to the page's file field is read
// by the window's own engine (a long one in the worker the content policy must allow) and
// its members land in the register. The system's file dialog cannot be driven, so the test
// hands the file to the field as choosing it there would.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { psql } from "../browser-window/export-in-window.mjs";
import { openOfficeInWindow } from "./office-window.mjs";
import { WebDriverSession } from "./webdriver.mjs";

let session;
const dbDir = join(process.env.TESSARO_DESKTOP_WORK, "backend/db");
const button = (label) => `//button[normalize-space()=${JSON.stringify(label)}]`;
// The dialog's buttons sit in its scrolling body, where the driver does not reach them.
const clickInDialog = (label) =>
  session.waitFor(
    `const wanted = [...document.querySelectorAll('[role=dialog] button')].find(
       (b) => b.innerText.trim() === ${JSON.stringify(label)} && !b.disabled);
     if (!wanted) return false;
     wanted.click();
     return true;`,
    `„${label}“`,
  );
const pageHas = (text) =>
  session.waitFor(
    `return document.body.innerText.includes(${JSON.stringify(text)})`,
    `„${text}“`,
    30000,
  );

/** A workbook with one sheet, as base64, written by the library the UI's tests use too. */
async function workbook(rows) {
  const writer = join(process.env.TESSARO_ROOT, "ui/node_modules/write-excel-file/node/index.js");
  const { default: writeExcelFile } = await import(pathToFileURL(writer).href);
  return (await writeExcelFile(rows).toBuffer()).toString("base64");
}

async function importFile(base64, name) {
  await session.click(button("Mitglieder importieren"));
  await session.waitFor(`return !!document.querySelector('input[type=file]')`, "the file field");
  await session.run(
    `const [base64, name] = args;
     const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
     const chosen = new DataTransfer();
     chosen.items.add(new File([bytes], name));
     const field = document.querySelector('input[type=file]');
     field.files = chosen.files;
     field.dispatchEvent(new Event('change', { bubbles: true }));
     return true;`,
    base64,
    name,
  );
}

before(async () => {
  session = await WebDriverSession.startProgram();
  await openOfficeInWindow(session, "/members");
  await session.waitFor(
    `return [...document.querySelectorAll('button')].some((b) => b.innerText.trim() === 'Mitglieder importieren')`,
    "the members screen",
  );
});

after(async () => {
  await session?.close();
});

test("a long workbook is read in the window's worker and shown in the preview", async () => {
  const rows = [["Mitgliedsnummer", "Vorname", "Nachname", "E-Mail"]];
  for (let i = 1; i <= 6000; i++)
    rows.push([30000 + i, "Jörg", `Weiß ${i}`, `w${i}@verein.example`]);
  await importFile(await workbook(rows), "lang.xlsx");
  await pageHas("Vorschau: 5 von 6000 Zeilen aus lang.xlsx");
  await clickInDialog("Abbrechen");
});

test("a workbook's members are imported into the register", async () => {
  await importFile(
    await workbook([
      ["Mitgliedsnummer", "Vorname", "Nachname", "E-Mail", "Aktiv"],
      [9701, "Jürgen", "Weiß-Öztürk", "juergen9701@verein.example", true],
      [9702, "Bärbel", "Groß", null, false],
    ]),
    "mitglieder.xlsx",
  );
  await clickInDialog("2 Mitglieder importieren");
  await pageHas("2 Mitglieder hinzugefügt, 0 übersprungen.");
  assert.equal(
    psql(
      dbDir,
      `select string_agg(member_number || ' ' || last_name || ' ' || is_active, ',' order by member_number)
         from public.members where member_number in ('9701', '9702')`,
    ).trim(),
    "9701 Weiß-Öztürk true,9702 Groß false",
  );
});
