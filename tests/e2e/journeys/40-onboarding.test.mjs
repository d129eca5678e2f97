import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { freshEmail, organizationsOf, signUpAccount } from "../lib/accounts.mjs";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import { pathOf, register, signIn, useBrowser } from "../lib/window.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();

const errorBox = (page) => page.getByRole("alert");

async function openOnboarding(account) {
  const window = await windows.open();
  await signIn(window.page, account);
  await window.page.waitForURL("**/onboarding");
  await window.page.getByText("Erzähl uns etwas über deine Organisation.").waitFor();
  return window;
}

async function fillContact(page, { postcode, city }) {
  await page.getByLabel("Anrede *").selectOption("Frau");
  await page.getByLabel("Nachname *").fill("Musterfrau");
  await page.getByLabel("E-Mail *").fill("vorstand@verein.example");
  await page.getByLabel("PLZ *").fill(postcode);
  if (city !== undefined) await page.getByLabel("Stadt *").fill(city);
}

async function chooseStateAssociation(page, party, state) {
  await page.getByLabel("Branche *").selectOption("Politik");
  await page.getByLabel("Partei *").selectOption(party);
  await page.getByText("Dies ist ein Landesverband").click();
  await page.getByLabel("Bundesland *").selectOption(state);
}

async function chooseLocalBranch(page, partyName, postcode) {
  await page.getByLabel("Branche *").selectOption("Politik");
  await page.getByLabel("Partei *").selectOption("Andere");
  await page.getByLabel("Name der Partei *").fill(partyName);
  await page.getByLabel("PLZ *").fill(postcode);
}

describe("onboarding against the local backend", { skip }, () => {
  it("leads a newly registered user through both steps to the dashboard with a sports club", async () => {
    const email = freshEmail("verein");
    const password = "Anfang-2026";
    const { page, context, problems } = await windows.open();
    await register(page, { email, password });
    await page.getByText("Registrierung erfolgreich!", { exact: false }).waitFor();
    await page.getByLabel("Passwort", { exact: true }).fill(password);
    await page.getByRole("button", { name: "Anmelden", exact: true }).click();
    await page.waitForURL("**/onboarding");

    await page.getByLabel("Branche *").selectOption("Sportverein");
    await page.getByRole("button", { name: "Weiter →" }).click();
    await errorBox(page)
      .filter({ hasText: "⚠️ Bitte gib einen Organisationsnamen ein." })
      .waitFor();

    await page.getByLabel("Name der Organisation *").fill("Sportverein Musterstadt e.V.");
    assert.equal(
      await page.getByTestId("slug-line").innerText(),
      "URL-Kennung: sportverein-musterstadt-ev",
    );
    await screenshot(page, "onboarding-step-1");
    await page.getByRole("button", { name: "Weiter →" }).click();
    await page.getByText("Wer ist die Kontaktperson?").waitFor();
    assert.equal(await errorBox(page).count(), 0);

    // letters are dropped and a sixth digit is not taken; five digits fill the city
    await fillContact(page, { postcode: "1a0b115" });
    await page.getByLabel("PLZ *").pressSequentially("9");
    assert.equal(await page.getByLabel("PLZ *").inputValue(), "10115");
    await page.waitForFunction(
      () => document.querySelector("#onboarding-city")?.value === "Berlin",
    );
    await screenshot(page, "onboarding-step-2");

    await page.getByLabel("PLZ *").fill("1011");
    assert.equal(await page.getByLabel("Stadt *").inputValue(), "");
    await page.getByLabel("Stadt *").fill("Berlin");
    await page.getByRole("button", { name: "Organisation anlegen" }).click();
    await errorBox(page)
      .filter({ hasText: "Bitte gib eine gültige 5-stellige PLZ ein." })
      .waitFor();

    await page.getByRole("button", { name: "← Zurück" }).click();
    assert.equal(
      await page.getByLabel("Name der Organisation *").inputValue(),
      "Sportverein Musterstadt e.V.",
    );
    assert.equal(await errorBox(page).count(), 0);
    await page.getByRole("button", { name: "Weiter →" }).click();
    await page.getByLabel("PLZ *").fill("10115");
    await page.waitForFunction(
      () => document.querySelector("#onboarding-city")?.value === "Berlin",
    );
    await page.getByRole("button", { name: "Organisation anlegen" }).click();
    await page.waitForURL("**/dashboard");
    await page.getByRole("navigation").waitFor();

    const [organization] = await organizationsOf(email);
    assert.deepEqual(
      {
        name: organization.name,
        slug: organization.slug,
        industry: organization.industry,
        industry_party: organization.industry_party,
        is_landesverband: organization.is_landesverband,
        theme_color: organization.theme_color,
        contact: [
          organization.contact_salutation,
          organization.contact_last_name,
          organization.contact_email,
          organization.contact_plz,
          organization.contact_city,
        ],
        role: organization.role,
      },
      {
        name: "Sportverein Musterstadt e.V.",
        slug: "sportverein-musterstadt-ev",
        industry: "Sportverein",
        industry_party: null,
        is_landesverband: false,
        theme_color: null,
        contact: ["Frau", "Musterfrau", "vorstand@verein.example", "10115", "Berlin"],
        role: "board",
      },
    );
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("names a state association after party and state, and refuses a second one of the same party there", async () => {
    const first = await signUpAccount(freshEmail("landesverband"));
    const { page, context, problems } = await openOnboarding(first);
    await chooseStateAssociation(page, "SPD", "Thüringen");
    assert.equal(await page.getByLabel("Name der Organisation *").count(), 0);
    assert.equal(
      await page.getByTestId("name-preview").innerText(),
      "Organisationsname wird:\nSPD – Landesverband Thüringen",
    );
    await screenshot(page, "onboarding-state-association");
    await page.getByRole("button", { name: "Weiter →" }).click();
    await fillContact(page, { postcode: "99084", city: "Erfurt" });
    await page.getByRole("button", { name: "Organisation anlegen" }).click();
    await page.waitForURL("**/dashboard");
    const [created] = await organizationsOf(first.email);
    assert.equal(created.name, "SPD – Landesverband Thüringen");
    assert.equal(created.slug, "spd-landesverband-thueringen");
    assert.deepEqual(
      [created.industry_party, created.is_landesverband, created.contact_bundesland],
      ["SPD", true, "Thüringen"],
    );
    assert.deepEqual(problems, []);
    await context.close();

    const second = await signUpAccount(freshEmail("doppelt"));
    const again = await openOnboarding(second);
    await chooseStateAssociation(again.page, "SPD", "Thüringen");
    await again.page.getByRole("button", { name: "Weiter →" }).click();
    await fillContact(again.page, { postcode: "07743", city: "Jena" });
    await again.page.getByRole("button", { name: "Organisation anlegen" }).click();
    await errorBox(again.page)
      .filter({ hasText: "⚠️ Für SPD in Thüringen existiert bereits ein Landesverband-Account." })
      .waitFor();
    await screenshot(again.page, "onboarding-duplicate");
    assert.equal(pathOf(again.page), "/onboarding");
    assert.equal(await again.page.getByLabel("Nachname *").inputValue(), "Musterfrau");
    assert.deepEqual(await organizationsOf(second.email), []);
    await again.context.close();
  });

  it("names a local branch after the place of its postcode, and refuses the same party at the same postcode", async () => {
    const first = await signUpAccount(freshEmail("kreisverband"));
    const { page, context, problems } = await openOnboarding(first);
    await chooseLocalBranch(page, "Piratenpartei", "99999");
    await page.getByText("PLZ nicht gefunden. Bitte prüfen.").waitFor();
    await page.getByRole("button", { name: "Weiter →" }).click();
    await errorBox(page)
      .filter({ hasText: "⚠️ Bitte gib den Kreisverband / die Stadt ein." })
      .waitFor();

    // another type and back starts the party entries afresh
    await page.getByLabel("Branche *").selectOption("Kulturverein");
    await page.getByLabel("Branche *").selectOption("Politik");
    assert.equal(await page.getByLabel("Partei *").inputValue(), "");

    await chooseLocalBranch(page, "Piratenpartei", "01a067x");
    assert.equal(await page.getByLabel("PLZ *").inputValue(), "01067");
    await page.waitForFunction(
      () => document.querySelector("#onboarding-district-place")?.value === "Dresden",
    );
    assert.equal(await page.getByText("PLZ nicht gefunden. Bitte prüfen.").count(), 0);
    assert.equal(
      await page.getByTestId("name-preview").innerText(),
      "Organisationsname wird:\nPiratenpartei – Dresden",
    );
    await screenshot(page, "onboarding-local-branch");
    await page.getByRole("button", { name: "Weiter →" }).click();
    assert.equal(await page.getByLabel("PLZ *").inputValue(), "01067");
    await fillContact(page, { postcode: "01067", city: "Dresden" });
    await page.getByRole("button", { name: "Organisation anlegen" }).click();
    await page.waitForURL("**/dashboard");
    const [created] = await organizationsOf(first.email);
    assert.deepEqual(
      [
        created.name,
        created.slug,
        created.industry_party,
        created.industry_party_other,
        created.is_landesverband,
        created.contact_bundesland,
        created.contact_plz,
      ],
      [
        "Piratenpartei – Dresden",
        "piratenpartei-dresden",
        "Piratenpartei",
        "Piratenpartei",
        false,
        null,
        "01067",
      ],
    );
    assert.deepEqual(problems, []);
    await context.close();

    const second = await signUpAccount(freshEmail("zweiter"));
    const again = await openOnboarding(second);
    await chooseLocalBranch(again.page, "Piratenpartei", "01067");
    await again.page.waitForFunction(
      () => document.querySelector("#onboarding-district-place")?.value === "Dresden",
    );
    await again.page.getByRole("button", { name: "Weiter →" }).click();
    await fillContact(again.page, { postcode: "01067", city: "Dresden" });
    await again.page.getByRole("button", { name: "Organisation anlegen" }).click();
    await errorBox(again.page)
      .filter({ hasText: "⚠️ Für Piratenpartei in Dresden (01067) existiert bereits ein Account." })
      .waitFor();
    assert.deepEqual(await organizationsOf(second.email), []);
    await again.context.close();
  });
});
