import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { before, describe, it } from "node:test";
import { createOfficeUser } from "../lib/backend.mjs";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import { organizationIdOf, sqlJson } from "../lib/members.mjs";
import { repoRoot } from "../lib/paths.mjs";
import { signIn, useBrowser } from "../lib/window.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();

/** Windows-1252 bytes of a text that holds only Latin-1 letters, as old Excel saves it. */
const windows1252 = (text) => Buffer.from(text, "latin1");

/** 500 members with umlauts, semicolon-separated; `fault(i, cells)` may spoil a row. */
function memberFile(fault = () => {}) {
  const lines = ["Nr.;Vorname;Nachname;E-Mail;Kategorie;Status"];
  for (let i = 1; i <= 500; i++) {
    const cells = [
      String(5000 + i),
      i % 2 ? "Jürgen" : "Bärbel",
      `Weiß-Öztürk ${i}`,
      `mitglied${i}@verein.example`,
      i % 10 === 0 ? "Ehrenmitglieder" : "",
      i % 7 === 0 ? "inaktiv" : "aktiv",
    ];
    fault(i, cells);
    lines.push(cells.map((c) => (c.includes(";") ? `"${c}"` : c)).join(";"));
  }
  return windows1252(lines.join("\r\n") + "\r\n");
}

/** Excel's "Unicode-Text": UTF-16LE with byte-order mark, tabs between the cells. */
const unicodeText = (rows) =>
  Buffer.from("\uFEFF" + rows.map((cells) => cells.join("\t")).join("\r\n") + "\r\n", "utf16le");

const registerOf = (organizationId) =>
  sqlJson(
    `select coalesce(json_agg(json_build_array(m.member_number, m.first_name, m.last_name, m.email, c.name, m.is_active)
         order by m.member_number), '[]')
       from public.members m left join public.member_categories c on c.id = m.category_id
      where m.organization_id = :'org'`,
    { org: organizationId },
  );

const XLSX_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

/** The bytes of a workbook with one sheet, written by the library the UI's tests use too. */
async function workbook(rows) {
  const writer = path.join(repoRoot, "ui/node_modules/write-excel-file/node/index.js");
  const { default: writeExcelFile } = await import(pathToFileURL(writer).href);
  return writeExcelFile(rows).toBuffer();
}

async function openImport(page, bytes, name = "mitglieder.csv", mimeType = "text/csv") {
  await page.getByRole("button", { name: "Mitglieder importieren" }).click();
  const dialog = page.getByRole("dialog", { name: "Mitglieder importieren" });
  await dialog
    .getByLabel("Mitgliederliste wählen")
    .setInputFiles({ name, mimeType, buffer: bytes });
  return dialog;
}

async function openMembers(page, user) {
  await signIn(page, user);
  await page.waitForURL("**/dashboard");
  await page
    .getByRole("navigation")
    .getByRole("button", { name: /Mitglieder/ })
    .first()
    .click();
  await page.getByRole("heading", { name: "Mitglieder" }).waitFor();
}

describe("member import and export", { skip }, () => {
  let user;
  let organizationId;
  before(async () => {
    user = await createOfficeUser(environment.dataDir);
    organizationId = await organizationIdOf(user.email);
  });

  it("refuses a faulty Windows-1252 list with its messages and then imports the fixed list", async () => {
    const { page, problems } = await windows.open();
    await openMembers(page, user);
    const before = await registerOf(organizationId);

    // found in the window: a blank first name and a broken e-mail address
    let dialog = await openImport(
      page,
      memberFile((i, cells) => {
        if (i === 17) cells[1] = "  ";
        if (i === 250) cells[3] = "kein-at-zeichen.example";
      }),
    );
    await dialog.getByText("Vorschau: 5 von 500 Zeilen aus mitglieder.csv").waitFor();
    assert.equal(await dialog.getByLabel("Zeichensatz").inputValue(), "windows-1252");
    assert.equal(await dialog.getByLabel("Trennzeichen").inputValue(), ";");
    assert.equal(
      await dialog
        .locator(".import__preview tbody tr")
        .first()
        .innerText()
        .then((t) => t.split("\t").slice(1, 3).join(" ")),
      "Jürgen Weiß-Öztürk 1",
    );
    const alert = dialog.locator(".import__problems");
    await alert.getByText("Zeile 18 · Vorname: Der Vorname fehlt.").waitFor();
    await alert
      .getByText("Zeile 251 · E-Mail: „kein-at-zeichen.example“ ist keine gültige E-Mail-Adresse.")
      .waitFor();
    await alert
      .getByText("Zeile 11 · Kategorie: Die Kategorie „Ehrenmitglieder“ gibt es nicht.")
      .waitFor();
    await dialog.getByLabel("Kategorie „Ehrenmitglieder“ anlegen").check();
    assert.equal(
      await dialog.getByRole("button", { name: "500 Mitglieder importieren" }).isDisabled(),
      true,
    );
    await screenshot(page, "member-import-problems");
    await dialog.getByRole("button", { name: "Abbrechen" }).click();

    // found by the server only: a number that a member of the register already has
    dialog = await openImport(
      page,
      memberFile((i, cells) => i === 300 && (cells[0] = "1005")),
    );
    await dialog.getByLabel("Kategorie „Ehrenmitglieder“ anlegen").check();
    await dialog.getByRole("button", { name: "500 Mitglieder importieren" }).click();
    await dialog.getByText("Nichts wurde importiert. Bitte korrigiere die Datei:").waitFor();
    await dialog
      .getByText("Zeile 301 · Mitgliedsnummer: Die Mitgliedsnummer 1005 hat schon Eva Engel.")
      .waitFor();
    assert.deepEqual(await registerOf(organizationId), before, "nothing was written");
    await dialog.getByRole("button", { name: "Abbrechen" }).click();

    dialog = await openImport(page, memberFile());
    await dialog.getByLabel("Kategorie „Ehrenmitglieder“ anlegen").check();
    await dialog.getByRole("button", { name: "500 Mitglieder importieren" }).click();
    await dialog.getByText("500 Mitglieder hinzugefügt, 0 übersprungen.").waitFor();
    await dialog.getByRole("button", { name: "Fertig" }).click();

    const after = await registerOf(organizationId);
    assert.equal(after.length, before.length + 500);
    assert.deepEqual(
      after.find((m) => m[0] === "5010"),
      ["5010", "Bärbel", "Weiß-Öztürk 10", "mitglied10@verein.example", "Ehrenmitglieder", true],
    );
    assert.deepEqual(after.find((m) => m[0] === "5007")?.[5], false);
    // the screen shows the new members at once
    await page.getByLabel("Mitglieder durchsuchen").fill("mitglied10@verein");
    await page
      .locator(".members-table .member-name")
      .filter({ hasText: "Weiß-Öztürk 10" })
      .waitFor();
    assert.deepEqual(problems, []);
  });

  it("exports the register so that importing it elsewhere gives the same register", async () => {
    const { page } = await windows.open();
    await openMembers(page, user);
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      page.getByRole("button", { name: "Mitgliederliste exportieren" }).click(),
    ]);
    assert.match(download.suggestedFilename(), /^Tessaro_Mitglieder_.*_\d{4}-\d{2}-\d{2}\.csv$/);
    await page
      .getByRole("status")
      .filter({ hasText: `✅ Gespeichert unter Downloads/${download.suggestedFilename()}` })
      .waitFor();
    const bytes = await readFile(await download.path());
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    // German Excel splits its CSV files at semicolons
    assert.match(bytes.toString("utf8", 3, 200), /^"Mitgliedsnummer";"Vorname";"Nachname";/);

    // the same file again into the same register: every member is already there
    let dialog = await openImport(page, bytes, download.suggestedFilename());
    const rows = (await registerOf(organizationId)).length;
    // the rows are checked once the register's categories are in
    await dialog.getByText(`Vorschau: 5 von ${rows} Zeilen`).waitFor();
    await dialog.getByRole("button", { name: `${rows} Mitglieder importieren` }).click();
    await dialog.getByText(`0 Mitglieder hinzugefügt, ${rows} übersprungen.`).waitFor();
    await dialog.getByRole("button", { name: "Fertig" }).click();

    // and into the register of another organization
    const other = await createOfficeUser(environment.dataDir);
    const otherId = await organizationIdOf(other.email);
    await sqlJson(`delete from public.members where organization_id = :'org' returning 1`, {
      org: otherId,
    });
    const second = await windows.open();
    await openMembers(second.page, other);
    dialog = await openImport(second.page, bytes, download.suggestedFilename());
    // the unknown categories are offered once the rows are checked
    await dialog.getByText(`Vorschau: 5 von ${rows} Zeilen`).waitFor();
    for (const box of await dialog.locator(".import__categories input[type=checkbox]").all())
      await box.check();
    await dialog.getByRole("button", { name: `${rows} Mitglieder importieren` }).click();
    await dialog.getByText(`${rows} Mitglieder hinzugefügt, 0 übersprungen.`).waitFor();
    assert.deepEqual(await registerOf(otherId), await registerOf(organizationId));
  });

  it("gives a Unicode text list new numbers and a category for rows without one", async () => {
    const office = await createOfficeUser(environment.dataDir);
    const officeId = await organizationIdOf(office.email);
    await sqlJson(
      `insert into public.member_categories (organization_id, name)
       values (:'org', 'Vorstand'), (:'org', 'Fördermitglieder') returning 1`,
      { org: officeId },
    );
    const { page, problems } = await windows.open();
    await openMembers(page, office);
    const before = await registerOf(officeId);
    // numbers from another program, two of which the register gave its own members
    const file = unicodeText([
      ["Nr.", "Vorname", "Nachname", "Kategorie"],
      ["1001", "Jürgen", "Weiß-Öztürk", ""],
      ["1005", "Bärbel", "Groß", "Vorstand"],
      ["77", "Änne", "Süßmann", ""],
    ]);

    const dialog = await openImport(page, file, "mitglieder.txt", "text/plain");
    await dialog.getByText("Vorschau: 3 von 3 Zeilen aus mitglieder.txt").waitFor();
    assert.equal(await dialog.getByLabel("Zeichensatz").inputValue(), "utf-16le");
    assert.equal(await dialog.getByLabel("Trennzeichen").inputValue(), "\t");
    await dialog.getByRole("button", { name: "3 Mitglieder importieren" }).click();
    const alert = dialog.locator(".import__problems");
    await alert.getByText("Nichts wurde importiert. Bitte korrigiere die Datei:").waitFor();
    await alert
      .getByText("Zeile 2 · Mitgliedsnummer: Die Mitgliedsnummer 1001 hat schon Anna Albers.")
      .waitFor();
    await alert
      .getByText("Zeile 3 · Mitgliedsnummer: Die Mitgliedsnummer 1005 hat schon Eva Engel.")
      .waitFor();
    await alert.getByText(/wähle „Nummern aus der Datei ignorieren und neu vergeben“/).waitFor();
    assert.deepEqual(await registerOf(officeId), before, "nothing was written");

    await dialog.getByLabel("Nummern aus der Datei ignorieren und neu vergeben").check();
    await dialog
      .getByLabel("Kategorie für alle ohne Kategorie")
      .selectOption({ label: "Fördermitglieder" });
    assert.deepEqual(
      (await dialog.locator(".import__preview tbody tr").allInnerTexts()).map((t) =>
        t.split("\t").slice(1),
      ),
      [
        ["Jürgen", "Weiß-Öztürk", "", "neu", "Fördermitglieder", "aktiv"],
        ["Bärbel", "Groß", "", "neu", "Vorstand", "aktiv"],
        ["Änne", "Süßmann", "", "neu", "Fördermitglieder", "aktiv"],
      ],
    );
    await screenshot(page, "member-import-renumber");
    await dialog.getByRole("button", { name: "3 Mitglieder importieren" }).click();
    await dialog.getByText("3 Mitglieder hinzugefügt, 0 übersprungen.").waitFor();
    await dialog.getByRole("button", { name: "Fertig" }).click();

    // the register's counter numbers them after its own members 1001 to 1006
    assert.deepEqual(await registerOf(officeId), [
      ...before,
      ["1007", "Jürgen", "Weiß-Öztürk", null, "Fördermitglieder", true],
      ["1008", "Bärbel", "Groß", null, "Vorstand", true],
      ["1009", "Änne", "Süßmann", null, "Fördermitglieder", true],
    ]);
    assert.deepEqual(problems, []);
  });

  it("imports an Excel workbook and names its rows by the sheet's row numbers", async () => {
    const { page, problems } = await windows.open();
    await openMembers(page, user);
    const before = await registerOf(organizationId);
    const rows = (email) => [
      ["Mitgliedsnummer", "Vorname", "Nachname", "E-Mail", "Aktiv"],
      [7001, "Jürgen", "Weiß-Öztürk", "juergen7001@verein.example", true],
      [],
      [7002, "Bärbel", "Groß", null, false],
      [7003, "Änne", "Süßmann", email, true],
    ];

    // an old binary workbook is named, not read as text
    let dialog = await openImport(
      page,
      Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]),
      "alt.xls",
      "application/vnd.ms-excel",
    );
    await dialog
      .getByText(
        "Die Datei ist keine lesbare Excel-Arbeitsmappe (.xlsx). Speichere sie in Excel als .xlsx oder als CSV.",
      )
      .waitFor();
    await dialog.getByRole("button", { name: "Abbrechen" }).click();

    dialog = await openImport(
      page,
      await workbook(rows("kein-at-zeichen")),
      "mitglieder.xlsx",
      XLSX_TYPE,
    );
    await dialog.getByText("Vorschau: 3 von 3 Zeilen aus mitglieder.xlsx").waitFor();
    assert.equal(await dialog.getByLabel("Zeichensatz").count(), 0);
    assert.equal(await dialog.getByLabel("Trennzeichen").count(), 0);
    await dialog
      .locator(".import__problems")
      .getByText("Zeile 5 · E-Mail: „kein-at-zeichen“ ist keine gültige E-Mail-Adresse.")
      .waitFor();
    await dialog.getByRole("button", { name: "Abbrechen" }).click();

    // a long list is unpacked in a worker, which the window's content policy must allow
    const long = [["Mitgliedsnummer", "Vorname", "Nachname", "E-Mail"]];
    for (let i = 1; i <= 6000; i++)
      long.push([20000 + i, "Jörg", `Weiß ${i}`, `m${i}@verein.example`]);
    dialog = await openImport(page, await workbook(long), "lang.xlsx", XLSX_TYPE);
    await dialog.getByText("Vorschau: 5 von 6000 Zeilen aus lang.xlsx").waitFor();
    await dialog.getByRole("button", { name: "Abbrechen" }).click();

    dialog = await openImport(
      page,
      await workbook(rows("aenne7003@verein.example")),
      "mitglieder.xlsx",
      XLSX_TYPE,
    );
    await dialog.getByRole("button", { name: "3 Mitglieder importieren" }).click();
    await dialog.getByText("3 Mitglieder hinzugefügt, 0 übersprungen.").waitFor();
    await dialog.getByRole("button", { name: "Fertig" }).click();

    const after = await registerOf(organizationId);
    assert.equal(after.length, before.length + 3);
    assert.deepEqual(
      after.filter((m) => ["7001", "7002", "7003"].includes(m[0])),
      [
        ["7001", "Jürgen", "Weiß-Öztürk", "juergen7001@verein.example", null, true],
        ["7002", "Bärbel", "Groß", null, null, false],
        ["7003", "Änne", "Süßmann", "aenne7003@verein.example", null, true],
      ],
    );
    await page.getByLabel("Mitglieder durchsuchen").fill("aenne7003@verein");
    await page.locator(".members-table .member-name").filter({ hasText: "Süßmann" }).waitFor();
    assert.deepEqual(problems, []);
  });
});
