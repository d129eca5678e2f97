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

// Words of the database's and the gateway's own English that must never reach the user.
const ENGLISH = /violates|constraint|permission denied|duplicate key|Failed to fetch|Load failed/;

const memberOf = (organizationId, lastName) =>
  sqlJson(
    `select json_build_object('first', first_name, 'category', category_id)
       from public.members where organization_id = :'org' and last_name = :'last'`,
    { org: organizationId, last: lastName },
  );

describe("refused saves of members and categories", { skip }, () => {
  let user;
  let organizationId;
  before(async () => {
    user = await createOfficeUser(environment.dataDir);
    organizationId = await organizationIdOf(user.email);
    await psql(
      environment.dataDir,
      `insert into public.member_categories (organization_id, name) values (:'org', 'Gäste'), (:'org', 'Vorstand')`,
      { org: organizationId },
    );
  });

  it("keeps the member dialog open with the typed values and a German reason when the save is refused", async () => {
    const { page, context, problems } = await windows.open();
    const alerts = [];
    page.on("dialog", (box) => {
      alerts.push(box.message());
      void box.dismiss();
    });
    await openOfficeScreen(page, user, "Mitglieder");
    const row = page.locator(".members-table tbody tr").filter({ hasText: "Engel, Eva" });
    await row.getByRole("button", { name: "✏️ Bearbeiten" }).click();
    const dialog = page.getByRole("dialog", { name: "Mitglied bearbeiten" });
    await dialog.getByLabel("Vorname *").fill("Evelyn");
    await dialog.getByLabel("Kategorie").selectOption({ label: "Gäste" });
    // The category goes while the dialog is open, so the backend refuses the save.
    await psql(
      environment.dataDir,
      `delete from public.member_categories where organization_id = :'org' and name = 'Gäste'`,
      { org: organizationId },
    );
    await dialog.getByRole("button", { name: "💾 Speichern" }).click();
    const message = dialog.getByRole("alert");
    await message.waitFor();
    const text = await message.innerText();
    assert.match(text, /^⚠️ Fehler: .*Kategorie/);
    assert.doesNotMatch(text, ENGLISH);
    assert.equal(await dialog.getByLabel("Vorname *").inputValue(), "Evelyn");
    assert.equal(await dialog.getByRole("button", { name: "💾 Speichern" }).isEnabled(), true);
    await screenshot(page, "member-save-refused");
    assert.deepEqual(await memberOf(organizationId, "Engel"), { first: "Eva", category: null });

    // Another category is accepted, and the change typed before is saved with it.
    await dialog.getByLabel("Kategorie").selectOption({ label: "Vorstand" });
    await dialog.getByRole("button", { name: "💾 Speichern" }).click();
    await dialog.waitFor({ state: "detached" });
    await page.getByText("Engel, Evelyn").waitFor();
    assert.equal((await memberOf(organizationId, "Engel")).first, "Evelyn");
    assert.deepEqual(alerts, []);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("does not send a member whose names are blanks only", async () => {
    const { page, context } = await windows.open();
    await openOfficeScreen(page, user, "Mitglieder");
    await page.getByRole("button", { name: "+ Neues Mitglied" }).click();
    const form = page.getByRole("form", { name: "Neues Mitglied" });
    await form.getByLabel("Vorname *").fill("   ");
    await form.getByLabel("Nachname *").fill("Leer");
    let inserts = 0;
    page.on("request", (request) => {
      if (request.method() === "POST" && request.url().includes("/rest/v1/")) inserts++;
    });
    await form.getByRole("button", { name: "Speichern" }).click();
    assert.equal(await form.getByLabel("Vorname *").getAttribute("aria-invalid"), "true");
    assert.equal(inserts, 0);
    await context.close();
  });

  it("shows a refused category edit in the dialog instead of a browser alert", async () => {
    const { page, context, problems } = await windows.open();
    const alerts = [];
    page.on("dialog", (box) => {
      alerts.push(box.message());
      void box.dismiss();
    });
    await openOfficeScreen(page, user, "Kategorien");
    await page.getByLabel("Stimmgewichtung aktivieren").check();
    const row = page.locator("tbody tr").filter({ hasText: "Vorstand" });
    await row.getByRole("button", { name: "✏️ Bearbeiten" }).click();
    const dialog = page.getByRole("dialog", { name: "Kategorie bearbeiten" });
    await dialog.getByLabel("Stimmgewicht").fill("0.75");
    await dialog.getByRole("button", { name: "💾 Speichern" }).click();
    await dialog
      .getByText(
        "Fehler beim Speichern: Das Stimmgewicht muss mindestens 1 sein und in Schritten von 0,5 angegeben werden.",
      )
      .waitFor();
    assert.equal(await dialog.getByLabel("Stimmgewicht").inputValue(), "0.75");
    assert.equal(await dialog.getByLabel("Stimmgewicht").getAttribute("aria-invalid"), "true");
    await screenshot(page, "category-save-refused");
    assert.deepEqual(alerts, []);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
