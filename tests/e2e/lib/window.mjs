// Per-file browser and per-test window, shared by the journeys.
import { after, before } from "node:test";
import { launchBrowser, openWindow } from "./browser.mjs";
import { environment } from "./environment.mjs";

export function useBrowser() {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });
  return {
    /** A fresh window: its own storage, the fake host bridge, the UI under test. */
    open: () => openWindow(browser, environment.baseURL),
  };
}

export const pathOf = (page) => new URL(page.url()).pathname;

export async function signIn(page, { email, password }) {
  await page.goto("/login");
  await page.getByLabel("E-Mail").fill(email);
  await page.getByLabel("Passwort", { exact: true }).fill(password);
  await page.getByRole("button", { name: "Anmelden", exact: true }).click();
}

/** Sends the sign-in screen's registration form, the confirmation the password itself unless given. */
export async function register(page, { email, password, confirmation = password }) {
  await page.goto("/login");
  await page.getByRole("tab", { name: "Registrieren" }).click();
  await page.getByLabel("E-Mail").fill(email);
  await page.getByLabel("Passwort", { exact: true }).fill(password);
  await page.getByLabel("Passwort bestätigen").fill(confirmation);
  await page.getByRole("button", { name: "Konto erstellen" }).click();
}
