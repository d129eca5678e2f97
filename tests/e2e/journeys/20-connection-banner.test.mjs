import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { screenshot } from "../lib/browser.mjs";
import { startGateway, stopGateway } from "../lib/backend.mjs";
import { environment } from "../lib/environment.mjs";
import { useBrowser } from "../lib/window.mjs";

const windows = useBrowser();
const TEXT = "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.";

/** Runs `action` while the gateway is away; without a local backend it is away anyway. */
async function withoutGateway(action) {
  if (environment.backendMissing) return action();
  await stopGateway(environment.dataDir);
  try {
    return await action();
  } finally {
    await startGateway(environment.dataDir, {
      port: environment.backendPort,
      corsOrigins: [environment.baseURL],
    });
  }
}

describe("connection banner", () => {
  it(
    "appears at once when the system goes offline and goes when the probe is answered again",
    { skip: environment.backendMissing ? "lokales Backend fehlt" : false },
    async () => {
      const { page, context, problems } = await windows.open();
      await page.goto("/");
      await page.getByText("Büro", { exact: true }).waitFor();
      // The start-up probe has to be answered before the banner's absence means anything.
      await page.waitForLoadState("networkidle");
      assert.equal(await page.getByText(TEXT).count(), 0);

      await context.setOffline(true);
      await page.getByText(TEXT).waitFor();
      await context.setOffline(false);
      await page.getByText(TEXT).waitFor({ state: "hidden" });
      assert.deepEqual(problems, []);
      await context.close();
    },
  );

  it(
    "appears when the gateway is stopped and disappears when it is back",
    { skip: environment.backendMissing ? "lokales Backend fehlt" : false },
    async () => {
      const { page, context, problems } = await windows.open();
      await page.goto("/login");
      await page.waitForLoadState("networkidle");
      assert.equal(await page.getByText(TEXT).count(), 0);
      await withoutGateway(async () => {
        // The operating system reporting the network back also runs the probe.
        await page.evaluate(() => window.dispatchEvent(new Event("online")));
        const banner = page.getByRole("alert").filter({ hasText: TEXT });
        await banner.waitFor();
        await screenshot(page, "connection-banner");
        await banner.getByRole("button", { name: "Erneut versuchen" }).click();
        await banner.waitFor();
      });
      await page.getByRole("button", { name: "Erneut versuchen" }).click();
      await page.getByText(TEXT).waitFor({ state: "hidden" });
      assert.deepEqual(problems, []);
      await context.close();
    },
  );

  it("shows at start when the backend cannot be reached", async () => {
    await withoutGateway(async () => {
      const { page, context, problems } = await windows.open();
      await page.goto("/");
      await page.getByText(TEXT).waitFor();
      await screenshot(page, "connection-banner-at-start");
      assert.deepEqual(problems, []);
      await context.close();
    });
  });
});
