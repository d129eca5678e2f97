import assert from "node:assert/strict";
import { before, describe, it } from "node:test";
import { createOfficeUser, psql } from "../lib/backend.mjs";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import { organizationIdOf, sqlJson } from "../lib/members.mjs";
import { openOfficeScreen } from "../lib/office-screen.mjs";
import { useBrowser } from "../lib/window.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();

const ROW_HEIGHT = 52;
const table = (page) => page.locator(".members-table");
const search = (page) => page.getByPlaceholder("Suche nach Name, E-Mail oder Mitgliedsnummer...");
const listedNames = (page) =>
  page
    .locator(".members-table tbody tr:not(.data-table__spacer) td:first-child .member-name")
    .allInnerTexts();

/** Every row of the table by its place, read while scrolling through it from top to bottom. */
function readWholeTable(page) {
  return page.evaluate(async (rowHeight) => {
    const scroller = document.querySelector(".office-layout__content");
    const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    const rows = [];
    scroller.scrollTop = 0;
    for (;;) {
      await frame();
      await frame();
      const body = document.querySelector(".members-table tbody");
      const top = body.getBoundingClientRect().top;
      for (const row of body.querySelectorAll("tr:not(.data-table__spacer)")) {
        const place = Math.round((row.getBoundingClientRect().top - top) / rowHeight);
        const name = row.querySelector(".member-name").textContent;
        if (rows[place] !== undefined && rows[place] !== name)
          throw new Error(`Zeile ${place}: erst ${rows[place]}, dann ${name}`);
        rows[place] = name;
      }
      const end = scroller.scrollHeight - scroller.clientHeight;
      if (scroller.scrollTop >= end - 1) break;
      scroller.scrollTop = Math.min(end, scroller.scrollTop + scroller.clientHeight / 2);
    }
    scroller.scrollTop = 0;
    return Array.from(rows, (name) => name ?? null);
  }, ROW_HEIGHT);
}

describe("a register larger than the screen's first answer", { skip }, () => {
  let user;
  let organizationId;
  let expected;
  let confirmed;

  before(async () => {
    user = await createOfficeUser(environment.dataDir);
    organizationId = await organizationIdOf(user.email);
    // 254 more members besides the fixture's six: 40 of one name ("Berg") around the end of
    // the first answer (100 members), every seventh provisional.
    await psql(
      environment.dataDir,
      `insert into public.members (organization_id, first_name, last_name, email, member_number, is_confirmed)
       select :'org', 'Vorname' || i,
              case when i <= 90 then 'Aaron' || lpad(i::text, 3, '0')
                   when i <= 130 then 'Berg'
                   else 'Zander' || lpad(i::text, 3, '0') end,
              'mitglied' || i || '@verein.example', (5000 + i)::text, i % 7 <> 0
         from generate_series(1, 254) as i`,
      { org: organizationId },
    );
    // the register's order: by last name, equal names by their id
    expected = await sqlJson(
      `select json_agg(last_name || ', ' || first_name order by last_name, id)
         from public.members where organization_id = :'org'`,
      { org: organizationId },
    );
    confirmed = await sqlJson(
      `select count(*) from public.members where organization_id = :'org' and is_confirmed`,
      { org: organizationId },
    );
    assert.equal(expected.length, 260);
  });

  it("shows the first members at once, and every member once, in order, with the right counts", async () => {
    const { page, context, problems } = await windows.open();
    // The whole register waits until the first members have been looked at.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await page.route(
      (url) =>
        url.pathname.endsWith("/rest/v1/members") &&
        (url.searchParams.get("order") ?? "").startsWith("last_name") &&
        !url.searchParams.has("limit"),
      async (route) => {
        await held;
        await route.continue();
      },
    );
    await openOfficeScreen(page, user, "Mitglieder");

    // Only the first members: shown, but neither counted, nor searched, nor exported.
    await table(page).locator("tbody tr td").first().waitFor();
    const first = await listedNames(page);
    assert.ok(first.length >= 10, `${first.length} Zeilen`);
    assert.deepEqual(first, expected.slice(0, first.length));
    assert.equal(await table(page).getAttribute("aria-rowcount"), "-1");
    await page.getByText("– bestätigte Mitglieder").waitFor();
    assert.equal(
      await page.getByRole("button", { name: "Mitgliederliste exportieren" }).isDisabled(),
      true,
    );
    await search(page).fill("Zander");
    await page.locator(".empty-state").getByText("Laden...").waitFor();
    await screenshot(page, "members-first-answer");

    // The whole register: the search goes on with what was typed.
    release();
    await page.getByText(`${confirmed} bestätigte Mitglieder`).waitFor();
    assert.equal(await table(page).getAttribute("aria-rowcount"), String(124 + 1));
    assert.deepEqual((await listedNames(page)).slice(0, 3), [
      "Zander131, Vorname131",
      "Zander132, Vorname132",
      "Zander133, Vorname133",
    ]);
    await search(page).fill("berg");
    assert.equal(await table(page).getAttribute("aria-rowcount"), String(40 + 1));
    await search(page).fill("vorname254");
    assert.deepEqual(await listedNames(page), ["Zander254, Vorname254"]);
    await search(page).fill("");
    assert.equal(await table(page).getAttribute("aria-rowcount"), String(260 + 1));
    assert.equal(
      await page.getByRole("button", { name: "Mitgliederliste exportieren" }).isDisabled(),
      false,
    );

    assert.deepEqual(await readWholeTable(page), expected);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("keeps every member in place through an edit, and loads a register it already showed in one answer", async () => {
    const { page, context, problems } = await windows.open();
    const reads = [];
    page.on("request", (request) => {
      const url = new URL(request.url());
      if (url.pathname.endsWith("/rest/v1/members") && request.method() === "GET")
        if ((url.searchParams.get("order") ?? "").startsWith("last_name"))
          reads.push(url.searchParams.get("limit") ?? "all");
    });
    await openOfficeScreen(page, user, "Mitglieder");
    await page.getByText(`${confirmed} bestätigte Mitglieder`).waitFor();
    assert.deepEqual(reads, ["100", "all"]);

    await search(page).fill("vorname200");
    await page
      .locator(".members-table tbody tr")
      .filter({ hasText: "Zander200" })
      .getByRole("button", { name: "✏️ Bearbeiten" })
      .click();
    const dialog = page.getByRole("dialog", { name: "Mitglied bearbeiten" });
    await dialog.getByLabel("Nachname *").fill("Aaa-Zander200");
    await dialog.getByRole("button", { name: "💾 Speichern" }).click();
    await dialog.waitFor({ state: "detached" });
    await search(page).fill("");
    await page.locator(".members-table tbody tr").first().getByText("Aaa-Zander200").waitFor();
    // the reload after the edit is one answer: the register stays shown meanwhile
    assert.deepEqual(reads, ["100", "all", "all"]);
    const now = await sqlJson(
      `select json_agg(last_name || ', ' || first_name order by last_name, id)
         from public.members where organization_id = :'org'`,
      { org: organizationId },
    );
    assert.equal(now[0], "Aaa-Zander200, Vorname200");
    assert.deepEqual(await readWholeTable(page), now);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
