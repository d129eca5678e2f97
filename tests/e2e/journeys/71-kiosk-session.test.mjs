import assert from "node:assert/strict";
import { before, describe, it } from "node:test";
import { psql } from "../lib/backend.mjs";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import { cardListenerCount, hostCalls, layCard } from "../lib/fake-host.mjs";
import { createKioskEvent, groupNames, openKiosk } from "../lib/kiosk.mjs";
import { pathOf, useBrowser } from "../lib/window.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function figures(page) {
  const read = (id) => page.getByTestId(id).innerText();
  return {
    present: await read("figure-present"),
    required: await read("figure-required"),
    total: await read("figure-total"),
  };
}

const presence = (eventId, memberNumber) =>
  psql(
    environment.dataDir,
    `select coalesce((select c.is_present::text from public.checkins c join public.members m on m.id = c.member_id
       where c.event_id = :'event' and m.member_number = :'number'), 'none');`,
    { event: eventId, number: memberNumber },
  ).then((out) => out.trim());

describe("check-in session", { skip }, () => {
  let fixture;
  before(async () => {
    fixture = await createKioskEvent(environment.dataDir);
  });

  it("checks members in, out and in again by card, drops repeats and tells unknown cards", async () => {
    const { page, context, problems } = await windows.open();
    await openKiosk(page, fixture.codes.running);
    assert.deepEqual(await figures(page), { present: "0", required: "3", total: "4" });
    await page.getByText("Noch 3 Mitglieder bis zum Quorum").waitFor();
    assert.deepEqual(await groupNames(page, "absent"), [
      "Albers, Anna",
      "Brandt, Bernd",
      "Conrad, Clara",
      "Dahl, Dieter",
      "Engel, Eva",
    ]);
    assert.equal(
      await page
        .getByPlaceholder("Name oder Mitgliedsnummer suchen...")
        .evaluate((el) => el === document.activeElement),
      true,
    );
    assert.equal(await cardListenerCount(page), 1);
    assert.ok((await hostCalls(page)).some((call) => call.name === "start_nfc_listener"));
    await screenshot(page, "kiosk-session");

    // Two reads of one card within a second toggle once.
    await page.evaluate(() => {
      window.__TESSARO_TEST__.layCard("5001");
      window.__TESSARO_TEST__.layCard(" 5001 ");
    });
    await page.getByText("📡 ✅ Eingecheckt: Anna Albers").waitFor();
    await page.getByTestId("figure-present").filter({ hasText: "1" }).waitFor();
    await screenshot(page, "kiosk-session-checked-in");
    await sleep(1100);
    assert.equal(await presence(fixture.runningEventId, "5001"), "true");
    assert.deepEqual(await groupNames(page, "in"), ["Albers, Anna"]);

    await layCard(page, "5001");
    await page.getByText("📡 ↩️ Ausgecheckt: Anna Albers").waitFor();
    await page.getByTestId("figure-present").filter({ hasText: "0" }).waitFor();
    assert.deepEqual(await groupNames(page, "out"), ["Albers, Anna"]);
    await sleep(1000);
    await layCard(page, "5001");
    await page.getByText("📡 ✅ Eingecheckt: Anna Albers").waitFor();
    await page.getByTestId("figure-present").filter({ hasText: "1" }).waitFor();

    // Different cards in quick succession both count.
    await page.evaluate(() => {
      window.__TESSARO_TEST__.layCard("5002");
      window.__TESSARO_TEST__.layCard("5004");
    });
    await page.getByTestId("figure-present").filter({ hasText: "3" }).waitFor();
    await page.getByText("✅ Quorum erreicht!").waitFor();
    assert.equal(await page.getByText("Noch 0 Mitglieder bis zum Quorum").count(), 0);

    // A blank read changes nothing; an unknown card warns for about 3 s.
    await layCard(page, "   ");
    await layCard(page, "9999");
    const warning = page.getByTestId("card-banner").filter({ hasText: "⚠️ Karte 9999" });
    await warning.waitFor();
    const shownAt = Date.now();
    assert.match(await warning.innerText(), /Mitglied nicht gefunden/);
    await screenshot(page, "kiosk-session-unknown-card");
    await warning.waitFor({ state: "detached", timeout: 6000 });
    const shownFor = Date.now() - shownAt;
    assert.ok(shownFor > 2000 && shownFor < 5000, `warning shown for ${shownFor} ms`);
    assert.deepEqual(await figures(page), { present: "3", required: "3", total: "4" });
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("toggles by hand, searches, survives a reload and signs off to the entry", async () => {
    await psql(
      environment.dataDir,
      `insert into public.members (organization_id, first_name, last_name, member_number, is_active)
       values (:'org', 'Jürgen', 'Müller', '5107', true);`,
      { org: fixture.organizationId },
    );
    const { page, context, problems } = await windows.open();
    await openKiosk(page, fixture.codes.running);
    const present = Number((await figures(page)).present);

    await page.getByTestId("member-row").filter({ hasText: "Conrad, Clara" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("Nicht erschienen").waitFor();
    assert.equal(await dialog.getByText("Kein Stimmrecht").count(), 1);
    assert.equal(await dialog.getByText("Gäste").count(), 1);
    await screenshot(page, "kiosk-member-dialog");
    await dialog.getByRole("button", { name: "✓ Manuell einchecken" }).click();
    assert.equal(await dialog.count(), 0);
    await page
      .getByTestId("manual-strip")
      .filter({ hasText: "✅ Eingecheckt: Clara Conrad" })
      .waitFor();
    await page
      .getByTestId("figure-present")
      .filter({ hasText: String(present + 1) })
      .waitFor();

    await page.getByTestId("member-row").filter({ hasText: "Conrad, Clara" }).click();
    await dialog.getByText("✓ Eingecheckt").waitFor();
    await dialog.getByRole("button", { name: "↩ Manuell auschecken" }).click();
    await page
      .getByTestId("manual-strip")
      .filter({ hasText: "↩️ Ausgecheckt: Clara Conrad" })
      .waitFor();
    await page.getByTestId("member-row").filter({ hasText: "Conrad, Clara" }).click();
    await dialog.getByRole("button", { name: "✓ Wieder einchecken" }).waitFor();
    await dialog.getByRole("button", { name: "Schließen" }).click();
    assert.equal(await dialog.count(), 0);

    const search = page.getByPlaceholder("Name oder Mitgliedsnummer suchen...");
    await search.fill("500");
    assert.equal((await page.getByTestId("member-row").count()) >= 5, true);
    await search.fill("ENGEL");
    assert.deepEqual(await page.getByTestId("member-name").allInnerTexts(), ["Engel, Eva"]);
    for (const spelling of ["mueller", "muller", "MÜLLER"]) {
      await search.fill(spelling);
      assert.deepEqual(
        await page.getByTestId("member-name").allInnerTexts(),
        ["Müller, Jürgen"],
        spelling,
      );
    }
    await search.fill("niemand");
    await page.getByText("Keine Mitglieder gefunden.").waitFor();
    assert.equal(await page.getByText("NICHT TEILGENOMMEN (0)").count(), 1);
    assert.equal(await page.getByTestId("member-row").count(), 0);
    await screenshot(page, "kiosk-search-empty");
    await search.fill("");

    // A reload of the session route keeps the kiosk working without the codes.
    await page.reload();
    await page.getByText("📡 NFC aktiv").waitFor();
    await layCard(page, "5005");
    await page.getByText("📡 ✅ Eingecheckt: Eva Engel").waitFor();

    // Leaving without signing off stops the listener; coming back needs no codes.
    const sessionPath = pathOf(page);
    await page.evaluate(() => {
      history.pushState(null, "", "/checkin");
      dispatchEvent(new PopStateEvent("popstate"));
    });
    await page.getByRole("button", { name: "Einlass öffnen" }).waitFor();
    assert.equal(await cardListenerCount(page), 0);
    assert.equal((await hostCalls(page)).at(-1).name, "stop_nfc_listener");
    await page.goBack();
    await page.getByText("📡 NFC aktiv").waitFor();
    assert.equal(pathOf(page), sessionPath);
    assert.equal(await cardListenerCount(page), 1);

    await page.getByRole("button", { name: "Abmelden" }).click();
    await page.waitForURL("**/checkin");
    assert.equal(await cardListenerCount(page), 0);
    assert.equal((await hostCalls(page)).at(-1).name, "stop_nfc_listener");
    assert.deepEqual(await page.evaluate(() => Object.keys(sessionStorage)), []);
    await page.goto(sessionPath);
    await page.waitForURL("**/checkin");
    assert.deepEqual(problems, []);
    await context.close();
  });
});
