import assert from "node:assert/strict";
import { before, describe, it } from "node:test";
import { createOfficeUser } from "../lib/backend.mjs";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import {
  addEvent,
  kioskCreateMember,
  kioskToggle,
  organizationIdOf,
  sqlJson,
} from "../lib/members.mjs";
import { openOfficeScreen } from "../lib/office-screen.mjs";
import { signIn, useBrowser } from "../lib/window.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();

const cardOf = (page, name) => page.getByRole("article", { name });
const badge = (page) => page.getByRole("navigation").getByTestId("pending-badge");

describe("pending members created at the door", { skip }, () => {
  let user;
  let organizationId;
  let greta;
  before(async () => {
    user = await createOfficeUser(environment.dataDir);
    organizationId = await organizationIdOf(user.email);
    const categoryId = await sqlJson(
      `insert into public.member_categories (organization_id, name, voting_right_type) values (:'org', 'Fördermitglieder', 'partial')
       returning to_json(id)`,
      { org: organizationId },
    );
    const event = await addEvent(organizationId, {
      name: "Jahreshauptversammlung",
      status: "running",
      memberCount: 10,
    });
    greta = await kioskCreateMember(event.codes, organizationId, "Greta", "Gast", categoryId);
    await kioskToggle(event.codes, event.id, greta.member_number);
    await kioskToggle(event.codes, event.id, greta.member_number);
    const hugo = await kioskCreateMember(event.codes, organizationId, "Hugo", "Hansen");
    await kioskToggle(event.codes, event.id, hugo.member_number);
  });

  it("lists them newest first with their details, confirms one and rejects one with its check-ins; the badge follows", async () => {
    const { page, context, problems } = await windows.open();
    await signIn(page, user);
    await page.waitForURL("**/dashboard");
    await badge(page).filter({ hasText: "5" }).waitFor();
    await page
      .getByRole("navigation")
      .getByRole("button", { name: /Ausstehend/ })
      .click();
    await page.waitForURL("**/members/pending");
    await page.getByText("⚠️ 5 vorläufige Mitglieder warten auf Bestätigung.").waitFor();
    const names = await page.locator(".pending-card__name").allInnerTexts();
    assert.deepEqual(
      names.slice(0, 2).map((n) => n.replace(/\s*VORLÄUFIG$/, "")),
      ["Hugo Hansen", "Greta Gast"],
    );
    assert.equal(names.length, 5, "the inactive provisional member is left out");

    const gretaCard = cardOf(page, "Greta Gast");
    await gretaCard.getByText(`🪪 #${greta.member_number}`).waitFor();
    await gretaCard.getByText("📂 Fördermitglieder").waitFor();
    await gretaCard.getByText("Teilstimmrecht").waitFor();
    await gretaCard.getByText("📅 Angelegt bei: Jahreshauptversammlung").waitFor();
    assert.match(await gretaCard.innerText(), /🕐 \d{2}\.\d{2}\.\d{4}, \d{2}:\d{2}/);
    const anna = cardOf(page, "Anna Albers");
    assert.equal(await anna.getByText(/Angelegt bei/).count(), 0, "no check-in, no event");
    assert.equal(await anna.getByText(/⚖️/).count(), 0, "no category, no voting right");
    await screenshot(page, "pending-members");

    await cardOf(page, "Hugo Hansen").getByRole("button", { name: "✓ Bestätigen" }).click();
    await page.getByText("⚠️ 4 vorläufige Mitglieder warten auf Bestätigung.").waitFor();
    await badge(page).filter({ hasText: "4" }).waitFor();
    assert.equal(
      await sqlJson(
        `select to_json(is_confirmed) from public.members where organization_id = :'org' and last_name = 'Hansen'`,
        { org: organizationId },
      ),
      true,
    );

    // Cancelling the plain confirmation box sends nothing.
    page.once("dialog", (dialog) => void dialog.dismiss());
    await gretaCard.getByRole("button", { name: "✕ Ablehnen" }).click();
    await gretaCard.waitFor();
    assert.equal(
      await sqlJson(`select count(*) from public.members where id = :'id'`, { id: greta.id }),
      1,
    );

    let question = null;
    page.once("dialog", (dialog) => {
      question = dialog.message();
      void dialog.accept();
    });
    await gretaCard.getByRole("button", { name: "✕ Ablehnen" }).click();
    await page.getByText("⚠️ 3 vorläufige Mitglieder warten auf Bestätigung.").waitFor();
    assert.equal(question, 'Mitglied "Greta Gast" wirklich ablehnen und löschen?');
    await badge(page).filter({ hasText: "3" }).waitFor();
    assert.equal(
      await sqlJson(`select count(*) from public.checkins where member_id = :'id'`, {
        id: greta.id,
      }),
      0,
    );
    assert.equal(
      await sqlJson(`select count(*) from public.members where id = :'id'`, { id: greta.id }),
      0,
    );

    await page
      .getByRole("navigation")
      .getByRole("button", { name: /Mitglieder/ })
      .click();
    const hansen = page.locator(".members-table tbody tr").filter({ hasText: "Hansen, Hugo" });
    await hansen.waitFor();
    assert.equal(await hansen.getByText("VORLÄUFIG").count(), 0);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("keeps a refused member listed with the reason, shows load failures with retry, and the empty state once everyone is confirmed", async () => {
    const { page, context, problems } = await windows.open();
    await openOfficeScreen(page, user, "Ausstehend");
    const anna = cardOf(page, "Anna Albers");
    await page.route("**/rest/v1/members?*", (route) =>
      route.request().method() === "PATCH"
        ? route.fulfill({
            status: 403,
            contentType: "application/json",
            body: JSON.stringify({
              code: "42501",
              message: "permission denied for table members",
              details: null,
              hint: null,
            }),
          })
        : route.fallback(),
    );
    await anna.getByRole("button", { name: "✓ Bestätigen" }).click();
    const refused = page
      .getByRole("alert")
      .filter({ hasText: "Keine Berechtigung für diese Aktion." });
    await refused.waitFor();
    await page.locator(".pending-screen").getByText("Laden...").waitFor({ state: "hidden" });
    await page.getByText("⚠️ 3 vorläufige Mitglieder warten auf Bestätigung.").waitFor();
    await anna.waitFor();
    assert.equal(await refused.count(), 1, "the reason stays after the reload");
    await page.unroute("**/rest/v1/members?*");

    await page.route("**/rest/v1/members?*is_confirmed=eq.false*", (route) =>
      route.request().method() === "GET" ? route.abort("internetdisconnected") : route.fallback(),
    );
    await page.getByRole("button", { name: "🔄 Aktualisieren" }).click();
    const banner = page
      .getByRole("alert")
      .filter({ hasText: "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen." });
    await banner.waitFor();
    await page.unroute("**/rest/v1/members?*is_confirmed=eq.false*");
    await sqlJson(
      `update public.members set is_confirmed = true where organization_id = :'org' returning 1`,
      { org: organizationId },
    );
    await banner.getByRole("button", { name: "🔄 Erneut versuchen" }).click();
    await page.getByText("Keine vorläufigen Mitglieder – alles bestätigt!").waitFor();
    assert.equal(await banner.count(), 0);
    assert.equal(await page.getByText(/vorläufige Mitglieder warten/).count(), 0);
    await screenshot(page, "pending-members-empty");
    assert.deepEqual(problems, []);
    await context.close();
  });
});
