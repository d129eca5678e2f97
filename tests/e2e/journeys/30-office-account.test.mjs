import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { screenshot } from "../lib/browser.mjs";
import { createOfficeUser } from "../lib/backend.mjs";
import { environment } from "../lib/environment.mjs";
import { pathOf, register, signIn, useBrowser } from "../lib/window.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();

describe("registration and sign-in against the local backend", { skip }, () => {
  const email = `neu${process.pid}@verein.example`;
  const password = "geheim-123";

  it("registers, switches to sign-in with the address kept, and refuses the address a second time", async () => {
    const { page, context } = await windows.open();
    await register(page, { email, password });
    await page.getByText("✅ Registrierung erfolgreich! Du kannst dich jetzt anmelden.").waitFor();
    await screenshot(page, "login-registered");
    assert.equal(await page.getByText("Melde dich an").count(), 1);
    assert.equal(await page.getByLabel("E-Mail").inputValue(), email);
    assert.equal(await page.getByLabel("Passwort", { exact: true }).inputValue(), "");
    assert.equal(await page.getByLabel("Passwort bestätigen").count(), 0);

    await page.getByRole("tab", { name: "Registrieren" }).click();
    await page.getByLabel("Passwort", { exact: true }).fill(password);
    await page.getByLabel("Passwort bestätigen").fill(password);
    await page.getByRole("button", { name: "Konto erstellen" }).click();
    await page.getByText("⚠️ Diese E-Mail-Adresse ist bereits registriert.").waitFor();
    await context.close();
  });

  it("tells a wrong password, and leads a user without organization to onboarding", async () => {
    const { page, context, problems } = await windows.open();
    await signIn(page, { email, password: "falsch-123" });
    await page.getByText("⚠️ E-Mail oder Passwort ist falsch.").waitFor();
    await screenshot(page, "login-wrong-password");
    assert.equal(pathOf(page), "/login");

    await page.getByLabel("Passwort", { exact: true }).fill(password);
    await page.getByRole("button", { name: "Anmelden", exact: true }).click();
    await page.waitForURL("**/onboarding");
    await screenshot(page, "onboarding");
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe("office user with an organization", { skip }, () => {
  it("shows the sidebar with the pending count, keeps the session over a reload, and signs out", async () => {
    const user = await createOfficeUser(environment.dataDir);
    const { page, context, problems } = await windows.open();
    await signIn(page, user);
    await page.waitForURL("**/dashboard");
    const nav = page.getByRole("navigation");
    await nav.waitFor();
    await nav.getByTestId("pending-badge").filter({ hasText: "3" }).waitFor();
    assert.equal(await nav.getByText(user.email).count(), 1);
    assert.equal(
      await nav
        .locator("[aria-current=page]")
        .innerText()
        .then((t) => t.includes("Dashboard")),
      true,
    );
    await screenshot(page, "office-dashboard");

    await nav.getByRole("button", { name: /Kategorien/ }).click();
    await page.waitForURL("**/members/categories");
    const active = nav.locator("[aria-current=page]");
    assert.match(await active.innerText(), /Kategorien/);
    assert.equal(
      await active.evaluate((el) => getComputedStyle(el).borderLeftColor),
      "rgb(124, 58, 237)",
    );

    await page.reload();
    await nav.getByTestId("pending-badge").filter({ hasText: "3" }).waitFor();
    assert.equal(pathOf(page), "/members/categories");

    await nav.getByRole("button", { name: "Abmelden" }).click();
    await page.waitForURL("**/login");
    await page.goto("/dashboard");
    await page.waitForURL("**/login");
    assert.deepEqual(problems, []);
    await context.close();
  });
});
