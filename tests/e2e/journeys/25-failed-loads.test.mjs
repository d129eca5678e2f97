import assert from "node:assert/strict";
import { before, describe, it } from "node:test";
import { createOfficeUser, startGateway, stopGateway } from "../lib/backend.mjs";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import { signIn, useBrowser } from "../lib/window.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();
const NO_CONNECTION = "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.";

// Each office screen: its navigation label, what it must not claim while the backend is away,
// and what it shows once it has loaded.
const SCREENS = [
  {
    label: "Dashboard",
    name: "dashboard",
    emptyClaims: ["Noch keine Check-In Daten vorhanden."],
    loadedCheck: (page) => page.locator(".tile__value").first().getByText("1", { exact: true }),
  },
  {
    label: "Veranstaltungen",
    name: "events",
    emptyClaims: ["0 Veranstaltungen gesamt", "Keine geplanten Veranstaltungen."],
    loadedCheck: (page) => page.getByText("0 Veranstaltungen gesamt"),
  },
  {
    label: "Mitglieder",
    name: "members",
    emptyClaims: ["0 bestätigte Mitglieder", "Noch keine Mitglieder angelegt."],
    loadedCheck: (page) => page.getByText("Engel, Eva"),
  },
  {
    label: "Kategorien",
    name: "categories",
    emptyClaims: ["Noch keine Kategorien angelegt."],
    loadedCheck: (page) => page.getByText("Noch keine Kategorien angelegt."),
  },
  {
    label: "Ausstehend",
    name: "pending",
    emptyClaims: ["Keine vorläufigen Mitglieder – alles bestätigt!"],
    loadedCheck: (page) => page.getByText("Albers", { exact: false }).first(),
  },
];

const gatewayOptions = () => ({
  port: environment.backendPort,
  corsOrigins: [environment.baseURL],
});

describe("office screens with the backend away", { skip }, () => {
  let user;
  before(async () => {
    user = await createOfficeUser(environment.dataDir);
  });

  for (const screen of SCREENS) {
    it(`${screen.label}: shows the failed load as an error and recovers with "Erneut versuchen"`, async () => {
      const { page, context, problems } = await windows.open();
      await signIn(page, user);
      await page.waitForURL("**/dashboard");
      // Everything of the start is read before the backend goes away.
      await page.getByText("Bestätigte Mitglieder").waitFor();
      await page
        .getByRole("navigation")
        .getByRole("button", { name: /Ausstehend/ })
        .waitFor();
      // Start from another screen, its reads done before the backend goes away, so the
      // screen under test opens afresh.
      await page
        .getByRole("navigation")
        .getByRole("button", { name: /Einstellungen/ })
        .click();
      await page.waitForLoadState("networkidle");
      await stopGateway(environment.dataDir);
      try {
        await page
          .getByRole("navigation")
          .getByRole("button", { name: new RegExp(screen.label) })
          .click();
        const error = page.locator(".error-banner").filter({ hasText: NO_CONNECTION });
        await error.waitFor();
        for (const claim of screen.emptyClaims) {
          assert.equal(await page.getByText(claim).count(), 0, `"${claim}" while unreachable`);
        }
        await screenshot(page, `failed-load-${screen.name}`);
      } finally {
        await startGateway(environment.dataDir, gatewayOptions());
      }
      // The events screen also reloads after each maintenance pass, so it may be back before
      // the click; either way it must end up loaded.
      const retry = page.locator(".error-banner").getByRole("button", { name: "Erneut versuchen" });
      await Promise.race([retry.click(), screen.loadedCheck(page).waitFor()]);
      await screen.loadedCheck(page).waitFor();
      await page.locator(".error-banner").waitFor({ state: "hidden" });
      assert.deepEqual(problems, []);
      await context.close();
    });
  }
});
