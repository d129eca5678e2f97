import assert from "node:assert/strict";
import { before, describe, it } from "node:test";
import { createOfficeUser } from "../lib/backend.mjs";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import { cardFailed, cardWritten, hostCalls, setWriteAnswer } from "../lib/fake-host.mjs";
import { addCheckins, addEvent, organizationIdOf, sqlJson } from "../lib/members.mjs";
import { openOfficeScreen } from "../lib/office-screen.mjs";
import { useBrowser } from "../lib/window.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();

const categoryRow = (organizationId, name) =>
  sqlJson(
    `select json_build_object('right', voting_right_type, 'weight', voting_weight, 'color', color)
       from public.member_categories where organization_id = :'org' and name = :'name'`,
    { org: organizationId, name },
  );

const memberRow = (organizationId, lastName) =>
  sqlJson(
    `select json_build_object('first', m.first_name, 'email', m.email, 'number', m.member_number, 'uid', m.nfc_uid,
         'category', c.name, 'confirmed', m.is_confirmed, 'checkins', (select count(*) from public.checkins k where k.member_id = m.id))
       from public.members m left join public.member_categories c on c.id = m.category_id
      where m.organization_id = :'org' and m.last_name = :'last'`,
    { org: organizationId, last: lastName },
  );

/** Names as the members table shows them, in its order. */
const listedNames = (page) =>
  page
    .locator(".members-table tbody tr:not(.data-table__spacer) td:first-child .member-name")
    .allInnerTexts();
const rowOf = (page, name) => page.locator(".members-table tbody tr").filter({ hasText: name });

describe("member register and categories", { skip }, () => {
  let user;
  let organizationId;
  before(async () => {
    user = await createOfficeUser(environment.dataDir);
    organizationId = await organizationIdOf(user.email);
  });

  it("creates categories with voting right, weight and colour, refuses wrong weights and writes 1 with weighting off", async () => {
    const { page, context, problems } = await windows.open();
    await openOfficeScreen(page, user, "Kategorien");
    await page.getByText("Noch keine Kategorien angelegt.").waitFor();

    await page.getByRole("button", { name: "+ Neue Kategorie" }).click();
    const form = page.getByRole("form", { name: "Neue Kategorie" });
    await form.getByText("Vorschau: Kategoriename").waitFor();
    await form.getByLabel("Name *").fill("Vorstand");
    await form.getByRole("radio", { name: "Teils" }).click();
    await form.getByText("Teilweises Stimmrecht – zählt zum Quorum, aber eingeschränkt.").waitFor();
    await form.getByRole("button", { name: "Farbe #DC2626" }).click();
    await form.getByText("Vorschau: Vorstand").waitFor();
    await form.getByRole("button", { name: "Speichern" }).click();
    await page.locator("tbody tr").filter({ hasText: "Vorstand" }).getByText("Teils").waitFor();
    assert.deepEqual(await categoryRow(organizationId, "Vorstand"), {
      right: "partial",
      weight: 1,
      color: "#DC2626",
    });

    await page.getByLabel("Stimmgewichtung aktivieren").check();
    await page.getByRole("button", { name: "+ Neue Kategorie" }).click();
    await form.getByLabel("Name *").fill("Ordentliche Mitglieder");
    const weight = form.getByLabel("Stimmgewicht");
    await form.getByText("1 = normale Stimme, 2 = doppeltes Stimmrecht").waitFor();
    for (const wrong of ["0", "0.75", "1.25"]) {
      await weight.fill(wrong);
      await form.getByRole("button", { name: "Speichern" }).click();
      assert.equal(await weight.getAttribute("aria-invalid"), "true", `Gewicht ${wrong}`);
    }
    assert.equal(await categoryRow(organizationId, "Ordentliche Mitglieder"), null);
    await weight.fill("1.5");
    await form.getByRole("button", { name: "Farbe #16A34A" }).click();
    // The free picker gives lower-case digits: the ninth swatch carries it, not the palette's blue.
    await form.getByLabel("Eigene Farbe").fill("#2563eb");
    assert.equal(
      await form.getByRole("button", { name: "Farbe #2563EB" }).getAttribute("aria-pressed"),
      "false",
    );
    await screenshot(page, "categories-form");
    await form.getByRole("button", { name: "Speichern" }).click();
    const ordinary = page.locator("tbody tr").filter({ hasText: "Ordentliche Mitglieder" });
    await ordinary.getByText("1.5").waitFor();
    assert.deepEqual(await categoryRow(organizationId, "Ordentliche Mitglieder"), {
      right: "full",
      weight: 1.5,
      color: "#2563eb",
    });
    // Listed by name: the new category comes before "Vorstand".
    assert.deepEqual(await page.locator("tbody tr td:first-child").allInnerTexts(), [
      "Ordentliche Mitglieder",
      "Vorstand",
    ]);
    await screenshot(page, "categories");

    await page.getByLabel("Stimmgewichtung aktivieren").uncheck();
    await ordinary.getByRole("button", { name: "✏️ Bearbeiten" }).click();
    const dialog = page.getByRole("dialog", { name: "Kategorie bearbeiten" });
    await dialog.getByLabel("Name *").fill("");
    assert.equal(await dialog.getByRole("button", { name: "💾 Speichern" }).isDisabled(), true);
    await dialog.getByLabel("Name *").fill("Ordentliche Mitglieder");
    await dialog.getByRole("button", { name: "💾 Speichern" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.deepEqual(await categoryRow(organizationId, "Ordentliche Mitglieder"), {
      right: "full",
      weight: 1,
      color: "#2563eb",
    });
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("creates, searches, edits, writes a card for and deletes members", async () => {
    const { page, context, problems } = await windows.open();
    await openOfficeScreen(page, user, "Mitglieder");
    // Eva Engel and the inactive Frank Fuchs are confirmed; four members are provisional.
    await page.getByText("2 bestätigte Mitglieder").waitFor();
    assert.deepEqual(await listedNames(page), [
      "Albers, Anna",
      "Brandt, Bernd",
      "Conrad, Clara",
      "Dahl, Dieter",
      "Engel, Eva",
      "Fuchs, Frank",
    ]);
    assert.equal(await page.locator(".members-table").getByText("VORLÄUFIG").count(), 4);
    assert.equal(await rowOf(page, "Fuchs").getByText("Inaktiv").count(), 1);

    await page.getByRole("button", { name: "+ Neues Mitglied" }).click();
    const form = page.getByRole("form", { name: "Neues Mitglied" });
    await form.getByRole("button", { name: "Speichern" }).click();
    assert.equal(await form.getByLabel("Vorname *").getAttribute("aria-invalid"), "true");
    await form.getByLabel("Vorname *").fill("Max");
    await form.getByLabel("Nachname *").fill("Mustermann");
    await form.getByLabel("E-Mail").fill("max(at)verein");
    await form.getByRole("button", { name: "Speichern" }).click();
    assert.equal(await form.getByLabel("E-Mail").getAttribute("aria-invalid"), "true");
    assert.equal(await memberRow(organizationId, "Mustermann"), null);
    // Cancelling keeps what was typed for the next opening.
    await form.getByRole("button", { name: "Abbrechen" }).click();
    await page.getByRole("button", { name: "+ Neues Mitglied" }).click();
    assert.equal(await form.getByLabel("Vorname *").inputValue(), "Max");
    await form.getByLabel("E-Mail").fill("max@verein.example");
    await form.getByLabel("Kategorie").selectOption({ label: "Vorstand" });
    await screenshot(page, "members-form");
    await form.getByRole("button", { name: "Speichern" }).click();
    await form.waitFor({ state: "detached" });
    await page.getByText("3 bestätigte Mitglieder").waitFor();
    const created = await memberRow(organizationId, "Mustermann");
    assert.match(created.number, /^\d+$/);
    assert.equal(created.category, "Vorstand");
    assert.equal(created.confirmed, true);
    assert.equal(await rowOf(page, "Mustermann").getByText("Vorstand").count(), 1);

    const search = page.getByPlaceholder("Suche nach Name, E-Mail oder Mitgliedsnummer...");
    await search.fill("MUSTER");
    assert.deepEqual(await listedNames(page), ["Mustermann, Max"]);
    await search.fill(created.number);
    assert.deepEqual(await listedNames(page), ["Mustermann, Max"]);
    await search.fill("er");
    assert.deepEqual(await listedNames(page), [
      "Albers, Anna",
      "Brandt, Bernd",
      "Dahl, Dieter",
      "Mustermann, Max",
    ]);
    await search.fill("zzz");
    await page.getByText("Keine Mitglieder gefunden.").waitFor();
    await search.fill("");

    await rowOf(page, "Mustermann").getByRole("button", { name: "✏️ Bearbeiten" }).click();
    const dialog = page.getByRole("dialog", { name: "Mitglied bearbeiten" });
    await dialog.getByText(`#${created.number}`).waitFor();
    await dialog.getByLabel("Vorname *").fill("Moritz");
    await dialog.getByLabel("E-Mail").fill("");
    await dialog.getByLabel("Kategorie").selectOption({ label: "– Keine Kategorie –" });
    await screenshot(page, "members-edit-dialog");
    await dialog.getByRole("button", { name: "💾 Speichern" }).click();
    await rowOf(page, "Mustermann, Moritz").waitFor();
    assert.deepEqual(
      { ...(await memberRow(organizationId, "Mustermann")), number: undefined },
      {
        first: "Moritz",
        email: null,
        number: undefined,
        uid: null,
        category: null,
        confirmed: true,
        checkins: 0,
      },
    );
    await dialog.waitFor({ state: "detached" });

    // A failed write stays open with the host's message until it is closed.
    await setWriteAnswer(
      page,
      cardFailed("timeout", "Zeitüberschreitung. Es wurde keine Karte aufgelegt."),
    );
    await rowOf(page, "Mustermann").getByRole("button", { name: "📡 Karte Beschreiben" }).click();
    const overlay = page.getByRole("dialog", { name: "NFC Karte beschreiben" });
    await overlay.getByText("Zeitüberschreitung. Es wurde keine Karte aufgelegt.").waitFor();
    await overlay.getByText(`Moritz Mustermann · #${created.number}`).waitFor();
    await screenshot(page, "members-card-failed");
    await overlay.getByRole("button", { name: "Schließen" }).click();
    await overlay.waitFor({ state: "detached" });

    await setWriteAnswer(page, cardWritten("04A1B2C3D4E5F6", "Karte erfolgreich beschrieben."));
    await rowOf(page, "Mustermann").getByRole("button", { name: "📡 Karte Beschreiben" }).click();
    await overlay.getByText("Karte erfolgreich beschrieben.").waitFor();
    await overlay.getByText("✅").waitFor();
    assert.equal((await memberRow(organizationId, "Mustermann")).uid, "04A1B2C3D4E5F6");
    await overlay.waitFor({ state: "detached", timeout: 5000 });
    const writes = (await hostCalls(page)).filter((call) => call.name === "nfc_write");
    assert.deepEqual(writes.at(-1).args, { memberNumber: created.number });

    // Deleting a member takes its check-ins with it.
    const past = await addEvent(organizationId, { name: "Herbstversammlung", status: "finished" });
    await addCheckins(past.id, ["1005"], organizationId);
    assert.equal((await memberRow(organizationId, "Engel")).checkins, 1);
    await rowOf(page, "Engel").getByRole("button", { name: "Löschen" }).click();
    const confirm = page.getByRole("dialog", { name: "Mitglied löschen" });
    await confirm
      .getByText(
        'Möchtest du "Eva Engel" wirklich löschen? Diese Aktion kann nicht rückgängig gemacht werden.',
      )
      .waitFor();
    await confirm.getByRole("button", { name: "Löschen" }).click();
    await page.getByText("2 bestätigte Mitglieder").waitFor();
    assert.equal(await rowOf(page, "Engel").count(), 0);
    assert.equal(
      await sqlJson(`select count(*) from public.checkins where event_id = :'event'`, {
        event: past.id,
      }),
      0,
    );
    await screenshot(page, "members");
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("deletes a category and its members keep their row without category", async () => {
    const { page, context, problems } = await windows.open();
    await sqlJson(
      `update public.members set category_id = (select id from public.member_categories where organization_id = :'org' and name = 'Vorstand')
        where organization_id = :'org' and last_name = 'Mustermann' returning 1`,
      { org: organizationId },
    );
    await openOfficeScreen(page, user, "Kategorien");
    await page
      .locator("tbody tr")
      .filter({ hasText: "Vorstand" })
      .getByRole("button", { name: "Löschen" })
      .click();
    const confirm = page.getByRole("dialog", { name: "Kategorie löschen" });
    await confirm
      .getByText(
        'Möchtest du die Kategorie "Vorstand" wirklich löschen? Mitglieder dieser Kategorie verlieren ihre Zuordnung.',
      )
      .waitFor();
    await confirm.getByRole("button", { name: "Löschen" }).click();
    await page.locator("tbody tr").filter({ hasText: "Vorstand" }).waitFor({ state: "detached" });
    const member = await memberRow(organizationId, "Mustermann");
    assert.equal(member.category, null);
    assert.equal(member.first, "Moritz");

    await page
      .getByRole("navigation")
      .getByRole("button", { name: /Mitglieder/ })
      .click();
    await rowOf(page, "Mustermann").locator("td").nth(1).filter({ hasText: "–" }).waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  });
});
