import assert from "node:assert/strict";
import { chmod, mkdtemp, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { backendDown, backendUp } from "../lib/backend.mjs";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import { freePort } from "../lib/ports.mjs";
import { signIn, useBrowser } from "../lib/window.mjs";

const windows = useBrowser();

// A second backend, as a Tessaro server the office and the door laptop would share.
describe("connection screen", { skip: environment.backendMissing ?? false }, () => {
  let dir;
  let other;
  before(async () => {
    dir = await mkdtemp(path.join(os.tmpdir(), "tessaro-e2e-other-"));
    await chmod(dir, 0o755);
    const port = await freePort();
    other = await backendUp(path.join(dir, "backend"), {
      port,
      corsOrigins: [new URL(environment.baseURL).origin],
    });
  });
  after(async () => {
    if (other) await backendDown(path.join(dir, "backend")).catch(() => {});
    await rm(dir, { recursive: true, force: true });
  });

  async function check(page, url, key) {
    await page.getByLabel("Adresse des Servers").fill(url);
    await page.getByLabel("Schlüssel (publishable key)").fill(key);
    await page.getByRole("button", { name: "Verbindung prüfen" }).click();
  }

  it("tells an unreachable server and a wrong key apart, then moves the window onto the server", async () => {
    const { page, context, problems } = await windows.open();
    await page.goto("/");
    await page.getByRole("link", { name: "Verbindung" }).click();
    await page.getByText("Aktuell: Lokale Datenbank auf diesem Rechner").waitFor();
    await page.getByRole("radio", { name: "Server", exact: true }).click();

    await check(page, `http://127.0.0.1:${await freePort()}`, other.PUBLISHABLE_KEY);
    await page.getByRole("alert").getByText("Der Server ist nicht erreichbar.").waitFor();

    await check(page, other.BACKEND_URL, "falscher-schluessel");
    await page.getByRole("alert").getByText("Der Server lehnt den Schlüssel ab.").waitFor();

    await check(page, other.BACKEND_URL, other.PUBLISHABLE_KEY);
    await page.getByText("✅ Verbindung erfolgreich geprüft.").waitFor();
    await screenshot(page, "connection-checked");

    await page.getByRole("button", { name: "Speichern" }).click();
    await page.getByText(`Aktuell: Server ${other.BACKEND_URL}`).waitFor();

    // Signing in now asks the other backend.
    const asked = page.waitForRequest((r) => r.url().startsWith(`${other.BACKEND_URL}/auth/`));
    await signIn(page, { email: "niemand@verein.example", password: "falsch-123" });
    await asked;
    assert.deepEqual(problems, []);
    await context.close();
  });
});
