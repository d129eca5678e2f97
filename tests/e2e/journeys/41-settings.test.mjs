import assert from "node:assert/strict";
import { before, describe, it } from "node:test";
import {
  freshEmail,
  giveOrganization,
  organizationsOf,
  outboxMessages,
  signUpAccount,
} from "../lib/accounts.mjs";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import { openOfficeScreen } from "../lib/office-screen.mjs";
import { pathOf, signIn, useBrowser } from "../lib/window.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();

const section = (page, title) =>
  page.locator("section").filter({ has: page.getByRole("heading", { name: title, exact: true }) });

describe("settings of a local SPD branch against the local backend", { skip }, () => {
  const account = { email: freshEmail("einstellungen"), password: "Start-2026!" };

  before(async () => {
    await signUpAccount(account.email, account.password);
    await giveOrganization(account.email, {
      name: "SPD – Leipzig",
      slug: "spd-leipzig",
      theme_color: "#16A34A",
      industry: "Politik",
      industry_party: "SPD",
      contact_salutation: "Herr",
      contact_last_name: "Beispiel",
      contact_email: "kontakt@spd-leipzig.example",
      contact_plz: "04109",
      contact_city: "Leipzig",
    });
  });

  async function openSettings() {
    const window = await windows.open();
    await openOfficeScreen(window.page, account, "Einstellungen");
    await window.page.getByRole("heading", { name: "Einstellungen" }).waitFor();
    return window;
  }

  it("suggests the party colour, saves a preset, and shows it in the sidebar at once", async () => {
    const { page, context, problems } = await openSettings();
    const colors = section(page, "Farbschema");
    await colors.getByText("💡 Für SPD wird automatisch die Parteifarbe vorgeschlagen.").waitFor();
    const preview = colors.getByText("Vorschau Button");
    assert.equal(
      await preview.evaluate((el) => getComputedStyle(el).backgroundColor),
      "rgb(227, 0, 15)",
    );
    assert.equal(
      await colors.getByRole("button", { name: "Eigene" }).getAttribute("aria-pressed"),
      "true",
    );
    await screenshot(page, "settings");

    await colors.getByRole("button", { name: "Lila" }).click();
    assert.equal(
      await colors.getByRole("button", { name: "Lila" }).getAttribute("aria-pressed"),
      "true",
    );
    await colors.getByRole("button", { name: "Farbschema speichern" }).click();
    await colors.getByText("✅ Farbschema gespeichert!").waitFor();
    const marker = page.getByRole("navigation").locator("[aria-current=page]");
    assert.equal(
      await marker.evaluate((el) => getComputedStyle(el).borderLeftColor),
      "rgb(124, 58, 237)",
    );
    // the saved colour stays chosen rather than the party colour coming back
    assert.equal(
      await preview.evaluate((el) => getComputedStyle(el).backgroundColor),
      "rgb(124, 58, 237)",
    );
    assert.equal((await organizationsOf(account.email))[0].theme_color, "#7C3AED");

    await colors.getByLabel("Eigene Farbe").fill("#123456");
    assert.equal(
      await colors.getByRole("button", { name: "Eigene" }).getAttribute("aria-pressed"),
      "true",
    );
    assert.equal(
      await colors.getByRole("button", { name: "Lila" }).getAttribute("aria-pressed"),
      "false",
    );
    await colors
      .getByText("✅ Farbschema gespeichert!")
      .waitFor({ state: "detached", timeout: 5_000 });

    await page.getByText("Über Tessaro").click();
    await page.getByText("Postleitzahlen: © OpenStreetMap-Mitwirkende, ODbL").waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("saves the organization data and empties the political columns when the industry changes", async () => {
    const { page, context, problems } = await openSettings();
    const data = section(page, "Organisationsdaten");
    assert.equal(await data.getByLabel("Partei").inputValue(), "SPD");
    await data.getByLabel("E-Mail").fill("keine-adresse");
    await data.getByRole("button", { name: "Organisationsdaten speichern" }).click();
    assert.equal(await data.getByLabel("E-Mail").evaluate((el) => el.validity.valid), false);
    assert.equal(await data.getByRole("status").count(), 0);

    await data.getByLabel("E-Mail").fill("vorstand@verein.example");
    await data.getByLabel("Branche").selectOption("Sportverein");
    assert.equal(await data.getByLabel("Partei").count(), 0);
    await data.getByLabel("Name der Organisation").fill("Sportfreunde Leipzig");
    await data.getByRole("button", { name: "Organisationsdaten speichern" }).click();
    await data.getByText("✅ Organisationsdaten gespeichert!").waitFor();
    await page.getByText("Sportfreunde Leipzig", { exact: true }).waitFor();
    const [saved] = await organizationsOf(account.email);
    assert.deepEqual(
      [
        saved.name,
        saved.industry,
        saved.industry_party,
        saved.industry_party_other,
        saved.is_landesverband,
        saved.contact_bundesland,
        saved.contact_email,
      ],
      ["Sportfreunde Leipzig", "Sportverein", null, null, false, null, "vorstand@verein.example"],
    );
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("saves the door's lead time after its check, and shows the stored one after a reload", async () => {
    const { page, context, problems } = await openSettings();
    const checkin = section(page, "Einlass");
    const lead = checkin.getByLabel("Einlass öffnet (Minuten vor Beginn)");
    assert.equal(await lead.inputValue(), "60");
    await lead.fill("1441");
    await checkin.getByRole("button", { name: "Einlass speichern" }).click();
    await checkin.getByText("⚠️ Bitte gib eine ganze Zahl von 0 bis 1440 ein.").waitFor();
    assert.equal((await organizationsOf(account.email))[0].checkin_lead_minutes, 60);

    await lead.fill("15");
    await checkin.getByRole("button", { name: "Einlass speichern" }).click();
    await checkin.getByText("✅ Einlass gespeichert!").waitFor();
    assert.equal(await checkin.getByRole("alert").count(), 0);
    assert.equal((await organizationsOf(account.email))[0].checkin_lead_minutes, 15);

    await page.reload();
    await page.getByRole("heading", { name: "Einstellungen" }).waitFor();
    await lead.waitFor();
    assert.equal(await lead.inputValue(), "15");
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("changes the password after its checks, and the new one signs in", async () => {
    const { page, context, problems } = await openSettings();
    const password = section(page, "Passwort ändern");
    await password.getByRole("button", { name: "Passwort ändern" }).click();
    await password.getByText("⚠️ Passwort muss mindestens 6 Zeichen lang sein.").waitFor();
    await password.getByLabel("Neues Passwort").fill("abc");
    await password.getByLabel("Passwort bestätigen").fill("xyz");
    await password.getByRole("button", { name: "Passwort ändern" }).click();
    await password.getByText("⚠️ Passwörter stimmen nicht überein.").waitFor();

    account.password = "Neu-Geheim-2026";
    await password.getByLabel("Neues Passwort").fill(account.password);
    await password.getByLabel("Passwort bestätigen").fill(account.password);
    await password.getByRole("button", { name: "Passwort ändern" }).click();
    await password.getByText("✅ Passwort erfolgreich geändert!").waitFor();
    assert.equal(await password.getByLabel("Neues Passwort").inputValue(), "");
    assert.equal(await password.getByRole("alert").count(), 0);

    await page.getByRole("navigation").getByRole("button", { name: "Abmelden" }).click();
    await page.waitForURL("**/login");
    await signIn(page, account);
    await page.waitForURL("**/dashboard");
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("asks the backend to confirm a new e-mail address, which leaves a message in the outbox", async () => {
    const { page, context, problems } = await openSettings();
    const email = section(page, "E-Mail ändern");
    await email.getByText(`Aktuelle E-Mail: ${account.email}`).waitFor();
    await email.getByRole("button", { name: "E-Mail ändern" }).click();
    await email.getByText("⚠️ Bitte gib eine E-Mail-Adresse ein.").waitFor();

    const before = await outboxMessages();
    const newAddress = freshEmail("umzug");
    await email.getByLabel("Neue E-Mail-Adresse").fill(newAddress);
    await email.getByRole("button", { name: "E-Mail ändern" }).click();
    await email
      .getByText("✅ Bestätigungs-E-Mail wurde gesendet. Bitte prüfe dein Postfach.")
      .waitFor();
    assert.equal(await email.getByLabel("Neue E-Mail-Adresse").inputValue(), newAddress);
    const added = (await outboxMessages()).filter((message) => !before.includes(message));
    assert.equal(added.length, 1);
    assert.match(added[0], new RegExp(`^An: ${newAddress.replace(/[.+]/g, "\\$&")}$`, "m"));
    assert.match(added[0], /type=email_change/);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("deletes the organization after asking, signs out, and the next sign-in leads to onboarding", async () => {
    const { page, context, problems } = await openSettings();
    await section(page, "⚠️ Gefahrenzone")
      .getByRole("button", { name: "Organisation löschen" })
      .click();
    const dialog = page.getByRole("dialog");
    const [current] = await organizationsOf(account.email);
    await dialog
      .getByText(`Möchtest du die Organisation "${current.name}" wirklich dauerhaft löschen?`, {
        exact: false,
      })
      .waitFor();
    await screenshot(page, "settings-delete-confirm");
    await dialog.getByRole("button", { name: "Abbrechen" }).click();
    assert.equal(await dialog.count(), 0);
    assert.equal((await organizationsOf(account.email)).length, 1);

    await section(page, "⚠️ Gefahrenzone")
      .getByRole("button", { name: "Organisation löschen" })
      .click();
    await dialog.getByRole("button", { name: "Ja, Organisation löschen" }).click();
    await page.waitForURL((url) => url.pathname === "/");
    await page.waitForFunction(() => window.localStorage.getItem("tessaro-auth") === null);
    assert.equal(pathOf(page), "/");
    assert.deepEqual(await organizationsOf(account.email), []);

    await signIn(page, account);
    await page.waitForURL("**/onboarding");
    assert.equal(pathOf(page), "/onboarding");
    assert.deepEqual(problems, []);
    await context.close();
  });
});
