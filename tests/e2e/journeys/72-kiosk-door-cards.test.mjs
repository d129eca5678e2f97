import assert from "node:assert/strict";
import { before, describe, it } from "node:test";
import { psql } from "../lib/backend.mjs";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import { cardFailed, cardWritten, hostCalls, layCard, setWriteAnswer } from "../lib/fake-host.mjs";
import { createKioskEvent, groupNames, openKiosk } from "../lib/kiosk.mjs";
import { useBrowser } from "../lib/window.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const memberRow = (organizationId, lastName) =>
  psql(
    environment.dataDir,
    `select json_build_object('number', member_number, 'uid', nfc_uid, 'confirmed', is_confirmed, 'active', is_active)
     from public.members where organization_id = :'org' and last_name = :'last';`,
    { org: organizationId, last: lastName },
  ).then((out) => JSON.parse(out.trim()));

const writtenNumbers = async (page) =>
  (await hostCalls(page))
    .filter((call) => call.name === "nfc_write")
    .map((call) => call.args.memberNumber);

describe("door card writing", { skip }, () => {
  let fixture;
  before(async () => {
    fixture = await createKioskEvent(environment.dataDir);
  });

  it("creates a provisional member with a written card, pausing the listener meanwhile, then checks it in by card", async () => {
    const { page, context, problems } = await windows.open();
    await openKiosk(page, fixture.codes.running);
    await page.getByRole("button", { name: "+ Neues Mitglied" }).click();
    const form = page.getByRole("region", { name: "Vorläufiges Mitglied anlegen" });
    await form
      .getByText("Wird erst nach Bestätigung durch das Büro dauerhaft gespeichert.")
      .waitFor();
    const writeButton = form.getByRole("button", { name: "📡 NFC Karte beschreiben" });
    assert.equal(await writeButton.isDisabled(), true);
    assert.equal(await form.getByRole("button", { name: "Mitglied erstellen" }).isDisabled(), true);
    assert.equal(await form.getByLabel("Kategorie").inputValue().then(Boolean), true);
    await form.getByPlaceholder("Vorname").fill("Greta");
    await form.getByPlaceholder("Nachname").fill("Gast");
    await form.getByLabel("Kategorie").selectOption({ label: "Ordentliche Mitglieder" });
    await screenshot(page, "kiosk-new-member-form");

    // A failed write offers another try, which reserves a new number.
    await setWriteAnswer(
      page,
      cardFailed("timeout", "Zeitüberschreitung. Es wurde keine Karte aufgelegt."),
    );
    await writeButton.click();
    const overlay = page.getByRole("dialog", { name: "NFC Karte beschreiben" });
    await overlay.getByText("Zeitüberschreitung. Es wurde keine Karte aufgelegt.").waitFor();
    await overlay.getByText("❌").waitFor();
    await screenshot(page, "kiosk-card-write-failed");
    assert.equal(await page.getByText("📡 NFC aktiv").count(), 0);

    await setWriteAnswer(page, cardWritten("04AABBCCDDEEFF"));
    await overlay.getByRole("button", { name: "Nochmal versuchen" }).click();
    await overlay.getByText("Karte erfolgreich beschrieben!").waitFor();
    const numbers = await writtenNumbers(page);
    assert.equal(numbers.length, 2);
    assert.notEqual(numbers[0], numbers[1]);
    await overlay.getByText(`#${numbers[1]}`).waitFor();
    await screenshot(page, "kiosk-card-written");

    // While the overlay is open, laid cards do nothing.
    await layCard(page, "5001");
    await sleep(500);
    assert.equal(await page.getByTestId("card-banner").count(), 0);
    assert.equal(await page.getByTestId("figure-present").innerText(), "0");
    const commands = (await hostCalls(page))
      .map((call) => call.name)
      // the door also asks whether a demo card can be laid and reads its offline journal
      .filter((name) => !["nfc_write", "nfc_check_reader", "demo_info"].includes(name))
      .filter((name) => !name.startsWith("door_journal_"));
    assert.deepEqual(commands, ["start_nfc_listener", "stop_nfc_listener"]);

    // The written card belongs to nobody yet: the listener waits for the member.
    await overlay.getByRole("button", { name: "Schließen" }).click();
    await form.getByRole("button", { name: "✅ Karte beschrieben" }).waitFor();
    assert.equal(await page.getByText("📡 NFC aktiv").count(), 0);
    await form.getByRole("button", { name: "Mitglied erstellen" }).click();
    await page.getByText("ℹ️ Greta Gast angelegt – noch NICHT eingecheckt!").waitFor();
    await page.getByText("📡 NFC aktiv").waitFor();
    const listenerCalls = (await hostCalls(page)).filter((call) => call.name.endsWith("_listener"));
    assert.equal(listenerCalls.at(-1).name, "start_nfc_listener");
    assert.equal(await form.count(), 0);
    assert.deepEqual((await groupNames(page, "absent")).at(-1), "Gast, Greta");
    const row = page.getByTestId("member-row").filter({ hasText: "Gast, Greta" });
    assert.match(await row.innerText(), /VORLÄUFIG/);
    assert.match(await row.innerText(), /Vollstimmrecht/);
    await screenshot(page, "kiosk-provisional-member");
    assert.deepEqual(await memberRow(fixture.organizationId, "Gast"), {
      number: numbers[1],
      uid: "04AABBCCDDEEFF",
      confirmed: false,
      active: true,
    });

    await layCard(page, numbers[1]);
    await page.getByText("📡 ✅ Eingecheckt: Greta Gast").waitFor();
    await page.getByTestId("group-in").getByText("Gast, Greta").waitFor();
    assert.deepEqual(await groupNames(page, "in"), ["Gast, Greta"]);

    // The form comes back empty, with the first category by name chosen again.
    await page.getByRole("button", { name: "+ Neues Mitglied" }).click();
    assert.equal(await form.getByPlaceholder("Vorname").inputValue(), "");
    assert.equal(
      await form.getByLabel("Kategorie").locator("option:checked").innerText(),
      "Fördermitglieder",
    );
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("cancels a written card without creating a member and resumes the listener", async () => {
    const { page, context } = await windows.open();
    await openKiosk(page, fixture.codes.running);
    await page.getByRole("button", { name: "+ Neues Mitglied" }).click();
    const form = page.getByRole("region", { name: "Vorläufiges Mitglied anlegen" });
    await form.getByPlaceholder("Vorname").fill("Hans");
    await form.getByPlaceholder("Nachname").fill("Hinz");
    await form.getByRole("button", { name: "📡 NFC Karte beschreiben" }).click();
    const overlay = page.getByRole("dialog", { name: "NFC Karte beschreiben" });
    await overlay.getByRole("button", { name: "Schließen" }).click();
    await form.getByRole("button", { name: "Abbrechen" }).click();
    assert.equal(await form.count(), 0);
    await page.getByText("📡 NFC aktiv").waitFor();
    await page.getByRole("button", { name: "+ Neues Mitglied" }).click();
    assert.equal(await form.getByPlaceholder("Vorname").inputValue(), "");
    assert.equal(await form.getByRole("button", { name: "Mitglied erstellen" }).isDisabled(), true);
    assert.equal(await page.getByTestId("member-row").filter({ hasText: "Hinz" }).count(), 0);
    await layCard(page, "5003");
    await page.getByText("📡 ✅ Eingecheckt: Clara Conrad").waitFor();
    await context.close();
  });

  it("writes a replacement card from the member dialog, with another try after a failure", async () => {
    const { page, context, problems } = await windows.open();
    await openKiosk(page, fixture.codes.running);
    await page.getByTestId("member-row").filter({ hasText: "Dahl, Dieter" }).click();
    const dialog = page.getByRole("dialog");
    await setWriteAnswer(
      page,
      cardFailed("card_refused", "Schreiben auf Seite 4 fehlgeschlagen. SW=6A82", "04112233445566"),
    );
    await dialog.getByRole("button", { name: "📡 NFC Karte ersetzen" }).click();
    await dialog.getByText("❌ Schreiben auf Seite 4 fehlgeschlagen. SW=6A82").waitFor();
    await screenshot(page, "kiosk-replacement-failed");

    await setWriteAnswer(page, cardWritten("04998877665544"));
    await dialog.getByRole("button", { name: "Nochmal versuchen" }).click();
    const success = dialog.getByText("✅ Neue Karte erfolgreich beschrieben!");
    await success.waitFor();
    assert.deepEqual(await writtenNumbers(page), ["5004", "5004"]);
    assert.equal((await memberRow(fixture.organizationId, "Dahl")).uid, "04998877665544");
    // The listener kept running throughout.
    assert.equal(await page.getByText("📡 NFC aktiv").count(), 1);
    await success.waitFor({ state: "detached", timeout: 5000 });
    await dialog.getByRole("button", { name: "📡 NFC Karte ersetzen" }).waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  });
});
