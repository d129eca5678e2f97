import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import { pathOf, register, useBrowser } from "../lib/window.mjs";

const windows = useBrowser();
const freshWindow = () => windows.open();

describe("start page", () => {
  it("splits office and door, and each half leads to its screen", async () => {
    const { page, context, problems } = await freshWindow();
    await page.goto("/");
    await page.getByText("Büro", { exact: true }).waitFor();
    assert.equal(await page.title(), "Tessaro");
    assert.equal(await page.evaluate(() => typeof window.__TESSARO_HOST__?.invoke), "function");
    await screenshot(page, "start-page");

    await page.getByText("Anmelden →").click();
    await page.waitForURL("**/login");
    await page.getByText("← Zurück zur Startseite").click();
    await page.waitForURL((url) => url.pathname === "/");

    await page.getByText("Einlass-Terminal").click();
    await page.waitForURL("**/checkin");
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("lets a click on the centre pill through to the half beneath", async () => {
    const { page, context } = await freshWindow();
    await page.goto("/");
    const pill = page.locator(".start-page__brand");
    const box = await pill.boundingBox();
    await page.mouse.click(box.x + 10, box.y + box.height / 2);
    await page.waitForURL("**/login");
    await page.goBack();
    await pill.waitFor();
    await page.mouse.click(box.x + box.width - 10, box.y + box.height / 2);
    await page.waitForURL("**/checkin");
    await context.close();
  });

  it("sends unknown paths to the start page without keeping them in the history", async () => {
    const { page, context } = await freshWindow();
    await page.goto("/login");
    await page.goto("/gibt-es-nicht/123");
    await page.waitForURL((url) => url.pathname === "/");
    await page.goBack();
    assert.equal(pathOf(page), "/login");
    await context.close();
  });

  it("leads an office route to the sign-in screen when nobody is signed in", async () => {
    const { page, context } = await freshWindow();
    await page.goto("/dashboard");
    await page.waitForURL("**/login");
    await page.getByText("Melde dich an").waitFor();
    await context.close();
  });
});

describe("registration checks before the backend", () => {
  for (const [name, password, confirmation, message] of [
    [
      "mismatch is told first, even when both are too short",
      "abc",
      "abd",
      "Die Passwörter stimmen nicht überein.",
    ],
    [
      "a five-character password",
      "abcde",
      "abcde",
      "Das Passwort muss mindestens 6 Zeichen lang sein.",
    ],
  ]) {
    it(name, async () => {
      const { page, context } = await freshWindow();
      const requests = [];
      page.on("request", (request) => {
        if (request.url().startsWith(environment.backendUrl + "/auth/"))
          requests.push(request.url());
      });
      await register(page, { email: "neu@verein.example", password, confirmation });
      await page.getByText(`⚠️ ${message}`).waitFor();
      assert.deepEqual(requests, []);
      await screenshot(
        page,
        `login-register-${password.length}-${password === confirmation ? "short" : "mismatch"}`,
      );
      await context.close();
    });
  }
});
