import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { freshEmail, signUpAccount } from "../lib/accounts.mjs";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import { pathOf, register, signIn, useBrowser } from "../lib/window.mjs";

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

describe("first start of the program's own backend", () => {
  const NO_CONNECTION = "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.";
  const emit = (page, status) =>
    page.evaluate((s) => window.__TESSARO_TEST__.emit("local-backend", s), status);

  it("shows only the progress while it starts, and the host's reason when it failed", async () => {
    const { page, context, problems } = await freshWindow();
    // The page of a first start has no backend address yet, as the host hands it over.
    await page.goto("/");
    await page.evaluate(() =>
      window.localStorage.setItem(
        "tessaro-test-connection",
        JSON.stringify({ mode: "local", url: "", key: "" }),
      ),
    );
    const restRequests = [];
    page.on("request", (request) => {
      if (request.url().includes("/rest/v1/")) restRequests.push(request.url());
    });
    await page.reload();
    await page.getByText("Büro", { exact: true }).waitFor();
    assert.equal(await page.evaluate(() => window.__TESSARO_CONNECTION__.url), "");

    await emit(page, { state: "starting", step: 2, steps: 5, text: "Datenbank wird angelegt" });
    await page.getByText("Lokale Datenbank wird gestartet…").waitFor();
    await page.getByText("Schritt 2 von 5: Datenbank wird angelegt").waitFor();
    assert.equal(await page.locator(".connection-banner").count(), 0);
    assert.ok(!(await page.evaluate(() => document.body.innerText)).includes(NO_CONNECTION));
    assert.deepEqual(restRequests, [], "nothing probes an address the page does not have");
    await screenshot(page, "start-page-first-start");

    const reason =
      "Die lokale Datenbank konnte nicht gestartet werden: Port 54321 ist schon belegt.";
    await emit(page, { state: "failed", step: 0, steps: 5, text: reason });
    const banner = page.locator(".connection-banner");
    await banner.getByText(reason).waitFor();
    assert.equal(await banner.getByText(NO_CONNECTION).count(), 0);
    assert.equal(await page.getByText("Lokale Datenbank wird gestartet…").count(), 0);
    assert.equal(await page.getByText(reason).count(), 1, "told once, in the strip");
    await screenshot(page, "start-page-start-failed");
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe(
  "sign-in screen of a signed-in user",
  { skip: environment.backendMissing ?? false },
  () => {
    it("names the stored session after a restart and leads on to the office", async () => {
      const user = await signUpAccount(freshEmail("gespeichert"));
      const { page, context, problems } = await freshWindow();
      await signIn(page, user);
      await page.waitForURL((url) => url.pathname !== "/login");

      // A restart: the window opens on the start page with the session it stored.
      await page.goto("/");
      await page.getByText("Anmelden →").click();
      await page.waitForURL("**/login");
      await page.getByText(`Angemeldet als ${user.email}`).waitFor();
      assert.equal(
        await page.getByLabel("E-Mail").count(),
        1,
        "the form stays for another account",
      );
      await screenshot(page, "login-signed-in");

      await page.getByRole("link", { name: "Weiter zum Büro →" }).click();
      // Without an organization the office's start leads on to onboarding.
      await page.waitForURL("**/onboarding");
      assert.deepEqual(problems, []);
      await context.close();
    });

    it("tells how long to wait after too many wrong passwords", async () => {
      const user = await signUpAccount(freshEmail("gesperrt"));
      const { page, context } = await freshWindow();
      await signIn(page, { email: user.email, password: "falsch-0" });
      // The button reads "Anmelden" again only once the previous attempt was answered.
      for (let i = 1; i <= 6; i++) {
        await page.getByLabel("Passwort", { exact: true }).fill(`falsch-${i}`);
        await page.getByRole("button", { name: "Anmelden", exact: true }).click();
      }
      await page.getByText("⚠️ Zu viele Versuche. Bitte warte 5 Minuten.").waitFor();

      await page.getByLabel("Passwort", { exact: true }).fill(user.password);
      await page.getByRole("button", { name: "Anmelden", exact: true }).click();
      await page.getByText("⚠️ Zu viele Versuche. Bitte warte 5 Minuten.").waitFor();
      assert.equal(pathOf(page), "/login", "even the right password waits");
      await screenshot(page, "login-too-many-attempts");
      await context.close();
    });
  },
);
