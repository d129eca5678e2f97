import assert from "node:assert/strict";
import { before, describe, it } from "node:test";
import { createOfficeUser } from "../lib/backend.mjs";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import { addCheckins, addEvent, kioskToggle, organizationIdOf, sqlJson } from "../lib/members.mjs";
import { pathOf, signIn, useBrowser } from "../lib/window.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();

const tileValue = (page, caption) =>
  page.locator(".tile").filter({ hasText: caption }).locator(".tile__value").innerText();

describe("dashboard", { skip }, () => {
  let user;
  before(async () => {
    user = await createOfficeUser(environment.dataDir);
    const org = await organizationIdOf(user.email);
    await sqlJson(
      `with c as (insert into public.member_categories (organization_id, name) values (:'org', 'Vorstand') returning id)
       insert into public.members (organization_id, first_name, last_name, member_number, category_id)
       select :'org', m.first, m.last, m.number, case when m.board then (select id from c) end
         from (values ('Max', 'Mayer', '2001', true), ('Lena', 'Lorenz', '2002', false)) as m(first, last, number, board)
       returning 1`,
      { org },
    );
    // Eva 1005 attends three events, Max 2001 two, Lena 2002 one; the provisional Anna 1001
    // and the inactive Frank 1006 have attended but never rank.
    const spring = await addEvent(org, { name: "Frühjahrsversammlung", status: "finished" });
    const summer = await addEvent(org, { name: "Sommerfest", status: "finished" });
    await addCheckins(spring.id, ["1005", "2001", "1001", "1006"], org);
    await addCheckins(summer.id, ["1005"], org);
    const running = await addEvent(org, {
      name: "Jahreshauptversammlung",
      status: "running",
      memberCount: 4,
      percentage: 50,
      plusOne: true,
    });
    for (const number of ["1005", "2001", "2002", "2002"])
      await kioskToggle(running.codes, running.id, number);
  });

  it("shows the pending banner, the running event against its quorum, the counts and the ranking", async () => {
    const { page, context, problems } = await windows.open();
    await signIn(page, user);
    await page.waitForURL("**/dashboard");
    await page.getByText("Ruderclub Teststadt").waitFor();
    const banner = page.getByRole("button", {
      name: /vorläufige Mitglieder warten auf Bestätigung/,
    });
    assert.equal(
      await banner.innerText().then((t) => t.replace(/\s+/g, " ")),
      "⚠️ 3 vorläufige Mitglieder warten auf Bestätigung → Jetzt prüfen",
    );
    await page.getByText("🟢 LÄUFT GERADE").waitFor();
    await page.getByText("Jahreshauptversammlung").waitFor();
    // 4 entitled, 50 % plus one: 3 required; Lena checked in and out again.
    assert.equal(await page.getByTestId("running-count").innerText(), "2 / 3");
    const bar = page.getByTestId("running-bar");
    assert.equal(
      await bar.evaluate((el) => getComputedStyle(el).backgroundColor),
      "rgb(74, 222, 128)",
    );
    assert.equal(await tileValue(page, "Bestätigte Mitglieder"), "3");
    assert.equal(await tileValue(page, "Veranstaltungen gesamt"), "3");
    assert.equal(await tileValue(page, "Beendete Events"), "2");

    const lines = page.locator(".ranking__line");
    assert.deepEqual(
      (await lines.allInnerTexts()).map((t) => t.split("\n").filter(Boolean).join(" | ")),
      ["🥇 | Eva Engel | — | 3", "🥈 | Max Mayer | Vorstand | 2", "🥉 | Lena Lorenz | — | 1"],
    );
    const widths = await page
      .locator(".ranking__bar")
      .evaluateAll((bars) => bars.map((b) => b.style.width));
    assert.deepEqual(
      widths.map((w) => Math.round(parseFloat(w))),
      [100, 67, 33],
    );
    await screenshot(page, "dashboard");

    await banner.click();
    await page.waitForURL("**/members/pending");
    await page
      .getByRole("navigation")
      .getByRole("button", { name: /Dashboard/ })
      .click();
    await page.locator(".tile").filter({ hasText: "Bestätigte Mitglieder" }).click();
    await page.waitForURL("**/members");
    await page
      .getByRole("navigation")
      .getByRole("button", { name: /Dashboard/ })
      .click();
    await page.getByText("🟢 LÄUFT GERADE").click();
    await page.waitForURL("**/events");
    assert.equal(pathOf(page), "/events");
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("reports a failed figures load in the error banner and loads again on retry", async () => {
    const { page, context, problems } = await windows.open();
    await signIn(page, user);
    await page.waitForURL("**/dashboard");
    await page.getByText("🟢 LÄUFT GERADE").waitFor();
    const finishedCount = "**/rest/v1/events?*status=eq.finished*";
    await page.route(finishedCount, (route) => route.abort("internetdisconnected"));
    await page
      .getByRole("navigation")
      .getByRole("button", { name: /Mitglieder/ })
      .click();
    await page
      .getByRole("navigation")
      .getByRole("button", { name: /Dashboard/ })
      .click();
    const error = page
      .getByRole("alert")
      .filter({ hasText: "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen." });
    await error.waitFor();
    assert.equal(await tileValue(page, "Bestätigte Mitglieder"), "–");
    assert.equal(await page.getByText("🟢 LÄUFT GERADE").count(), 0);
    await screenshot(page, "dashboard-error");

    await page.unroute(finishedCount);
    await error.getByRole("button", { name: "🔄 Erneut versuchen" }).click();
    await page.getByText("🟢 LÄUFT GERADE").waitFor();
    assert.equal(await tileValue(page, "Beendete Events"), "2");
    assert.equal(await error.count(), 0);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
