import assert from "node:assert/strict";
import { access } from "node:fs/promises";
import path from "node:path";
import { describe, it } from "node:test";
import { organizationsOf } from "../lib/accounts.mjs";
import { createOfficeUser, startGateway, stopGateway } from "../lib/backend.mjs";
import { downloadsDir, screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import { insertEvent } from "../lib/events.mjs";
import { organizationIdOf } from "../lib/members.mjs";
import { pathOf, signIn, useBrowser } from "../lib/window.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();
const NO_CONNECTION = "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.";

async function officeWindow() {
  const user = await createOfficeUser(environment.dataDir);
  const window = await windows.open();
  await signIn(window.page, user);
  await window.page.waitForURL("**/dashboard");
  await window.page.getByRole("navigation").waitFor();
  return { user, ...window };
}

const focusedText = (page) => page.evaluate(() => document.activeElement?.textContent ?? "");

describe("a shell that never takes a failure for success", { skip }, () => {
  it("asks before deleting the organization: Enter and Escape cancel, only the confirm button deletes", async () => {
    const { user, page, context, problems } = await officeWindow();
    await page
      .getByRole("navigation")
      .getByRole("button", { name: /Einstellungen/ })
      .click();
    const open = () => page.getByRole("button", { name: "Organisation löschen" }).click();
    const dialog = page.getByRole("dialog", { name: "Organisation löschen" });

    await open();
    await dialog.waitFor();
    assert.equal(await focusedText(page), "Abbrechen");
    await screenshot(page, "delete-organization-confirmation");
    await page.keyboard.press("Enter");
    await dialog.waitFor({ state: "hidden" });
    assert.equal(await focusedText(page), "Organisation löschen", "the focus goes back");

    await open();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });
    assert.equal((await organizationsOf(user.email)).length, 1);

    await open();
    await page.keyboard.press("Tab");
    assert.equal(await focusedText(page), "Ja, Organisation löschen");
    await page.keyboard.press("Enter");
    await page.waitForURL((url) => url.pathname === "/");
    assert.equal((await organizationsOf(user.email)).length, 0);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("shows a failed organization read at start with retry, never onboarding", async () => {
    const { page, context } = await officeWindow();
    await stopGateway(environment.dataDir);
    try {
      await page.reload();
      await page.getByText("Organisation konnte nicht geladen werden").waitFor();
      await page.getByRole("alert").filter({ hasText: NO_CONNECTION }).first().waitFor();
      assert.equal(await page.getByText("Willkommen bei Tessaro!").count(), 0);
      assert.equal(pathOf(page), "/dashboard");
      await screenshot(page, "organization-read-failed");
    } finally {
      await startGateway(environment.dataDir, {
        port: environment.backendPort,
        corsOrigins: [environment.baseURL],
      });
    }
    await page.getByRole("button", { name: "🔄 Erneut versuchen" }).click();
    await page.getByRole("navigation").waitFor();
    await page.getByRole("heading", { name: "Dashboard" }).waitFor();
    await context.close();
  });

  it("refuses a second organization for a user who has one, in German", async () => {
    const { user, page, context } = await officeWindow();
    await page.goto("/onboarding");
    await page.getByLabel("Branche *").selectOption("Sportverein");
    await page.getByLabel("Name der Organisation *").fill("Zweiter Verein");
    await page.getByRole("button", { name: "Weiter →" }).click();
    await page.getByLabel("Anrede *").selectOption("Frau");
    await page.getByLabel("Nachname *").fill("Musterfrau");
    await page.getByLabel("E-Mail *").fill("vorstand@verein.example");
    await page.getByLabel("PLZ *").fill("10115");
    await page.waitForFunction(
      () => document.querySelector("#onboarding-city")?.value === "Berlin",
    );
    await page.getByRole("button", { name: "Organisation anlegen" }).click();
    await page
      .getByRole("alert")
      .filter({ hasText: "Dein Konto gehört bereits zu einer Organisation." })
      .waitFor();
    const organizations = await organizationsOf(user.email);
    assert.equal(organizations.length, 1);
    assert.notEqual(organizations[0].name, "Zweiter Verein");
    await context.close();
  });

  it("keeps the connection banner above the screens instead of over them", async () => {
    const { page, context } = await officeWindow();
    const banner = page.getByRole("alert").filter({ hasText: NO_CONNECTION });
    const below = async (locator, what) => {
      const strip = await banner.boundingBox();
      const box = await locator.boundingBox();
      assert.ok(box.y >= strip.y + strip.height - 0.5, `${what} starts below the banner`);
    };
    const noWindowScroll = async () =>
      assert.ok(
        await page.evaluate(() => document.documentElement.scrollHeight <= window.innerHeight),
        "the window itself does not scroll",
      );

    await context.setOffline(true);
    await banner.waitFor();
    await below(page.getByRole("navigation").getByRole("button").first(), "the first item");
    await below(page.getByRole("heading", { name: "Dashboard" }), "the page title");
    await noWindowScroll();
    await screenshot(page, "connection-banner-office");
    await context.setOffline(false);
    await banner.waitFor({ state: "hidden" });

    for (const [route, heading] of [
      ["/checkin", "Tessaro"],
      ["/", "Büro"],
    ]) {
      await page.goto(route);
      await context.setOffline(true);
      await banner.waitFor();
      await below(page.getByText(heading, { exact: true }).first(), `the first line of ${route}`);
      await noWindowScroll();
      await context.setOffline(false);
      await banner.waitFor({ state: "hidden" });
    }
    await context.close();
  });

  it("says where the CSV file was saved", async () => {
    const user = await createOfficeUser(environment.dataDir);
    await insertEvent(await organizationIdOf(user.email), {
      name: "Frühjahrsversammlung",
      eventDate: "2026-04-18 18:00",
      status: "finished",
      memberCount: 5,
    });
    const { page, context } = await windows.open();
    await signIn(page, user);
    await page.waitForURL("**/dashboard");
    await page.goto("/events");
    const card = page.getByTestId("event-card").filter({ hasText: "Frühjahrsversammlung" });
    await card.getByRole("button", { name: "⬇ Export" }).click();
    await card.getByRole("menuitem", { name: "📄 CSV herunterladen" }).click();
    const name = "Tessaro_Fr_hjahrsversammlung_2026-04-18.csv";
    const notice = card.getByRole("status").filter({ hasText: "Gespeichert unter Downloads/" });
    await notice.waitFor();
    const shown = (await notice.innerText()).replace("✅ Gespeichert unter Downloads/", "");
    assert.match(shown, /^Tessaro_Fr_hjahrsversammlung_2026-04-18( \(\d+\))?\.csv$/);
    await access(path.join(downloadsDir, shown));
    assert.ok(shown.startsWith(name.slice(0, -4)));
    await screenshot(page, "events-csv-saved");
    await context.close();
  });
});
