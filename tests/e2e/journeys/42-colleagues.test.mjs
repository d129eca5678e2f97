import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { freshEmail, outboxMessages, signUpAccount } from "../lib/accounts.mjs";
import { createOfficeUser } from "../lib/backend.mjs";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import { pathOf, signIn, useBrowser } from "../lib/window.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();

// The gateway sends the invitation from the database's mail queue within moments.
async function invitationCodeMailedTo(address) {
  for (let attempt = 0; attempt < 100; attempt++) {
    const mail = (await outboxMessages()).find((text) => text.startsWith(`An: ${address}\n`));
    const code = mail?.match(/Einladungscode: (\S+)/)?.[1];
    if (code) return code;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`keine Einladung an ${address} im Postausgang`);
}

const goTo = (page, label) =>
  page.getByRole("navigation").getByRole("button", { name: label }).click();

describe("colleagues: invite, accept, edit, see who changed, remove", { skip }, () => {
  it("the board invites an office colleague who edits members but not the organization, and loses access when removed", async () => {
    const board = await createOfficeUser(environment.dataDir);
    const colleague = await signUpAccount(freshEmail("kassenwart"));

    // The board invites
    const boardWindow = await windows.open();
    const boardPage = boardWindow.page;
    await signIn(boardPage, board);
    await boardPage.waitForURL("**/dashboard");
    await goTo(boardPage, /Einstellungen/);
    const section = boardPage.getByRole("region", { name: "Kolleginnen und Kollegen" });
    await section.getByTestId("colleague").filter({ hasText: board.email }).waitFor();
    await section.getByLabel("E-Mail-Adresse").fill(colleague.email);
    await section.getByLabel("Rolle", { exact: true }).selectOption({ label: "Büro" });
    await section.getByRole("button", { name: "Einladen" }).click();
    const shown = (await section.getByTestId("invitation-code").textContent()).trim();
    assert.match(shown, /^[2-9A-Z]{4}-[2-9A-Z]{4}-[2-9A-Z]{4}$/);
    const code = await invitationCodeMailedTo(colleague.email);
    assert.equal(code, shown, "the mail carries the code shown once to the board");
    await section.getByTestId("invitation").filter({ hasText: colleague.email }).waitFor();
    await section.scrollIntoViewIfNeeded();
    await screenshot(boardPage, "colleagues-invited");

    // The colleague accepts on the onboarding screen
    const colleagueWindow = await windows.open();
    const page = colleagueWindow.page;
    await signIn(page, colleague);
    await page.waitForURL("**/onboarding");
    await page.getByRole("button", { name: "Einladung annehmen" }).click();
    await page.getByLabel("Einladungscode").fill("AAAA-AAAA-AAAA");
    await page.getByRole("button", { name: "Beitreten" }).click();
    await page.getByText(/Diesen Einladungscode gibt es nicht/).waitFor();
    await screenshot(page, "onboarding-accept-invitation");
    await page.getByLabel("Einladungscode").fill(code.toLowerCase());
    await page.getByRole("button", { name: "Beitreten" }).click();
    await page.waitForURL("**/dashboard");

    // The office colleague keeps the register but not the organization's settings
    await goTo(page, /Einstellungen/);
    await page.getByTestId("office-settings-note").waitFor();
    assert.equal(await page.getByRole("heading", { name: "Organisationsdaten" }).count(), 0);
    assert.equal(await page.getByRole("heading", { name: "Kolleginnen und Kollegen" }).count(), 0);
    assert.equal(await page.getByRole("heading", { name: "Passwort ändern" }).count(), 1);
    await goTo(page, /Mitglieder/);
    const engel = page.locator(".members-table tbody tr").filter({ hasText: "Engel" });
    await engel.getByRole("button", { name: "✏️ Bearbeiten" }).click();
    const dialog = page.getByRole("dialog", { name: "Mitglied bearbeiten" });
    await dialog.getByLabel("Vorname *").fill("Evelyn");
    await dialog.getByRole("button", { name: "💾 Speichern" }).click();
    await page.locator(".members-table tbody tr").filter({ hasText: "Engel, Evelyn" }).waitFor();

    // The board sees who changed the member
    await goTo(boardPage, /Mitglieder/);
    await boardPage
      .locator(".members-table tbody tr")
      .filter({ hasText: "Engel, Evelyn" })
      .getByRole("button", { name: "✏️ Bearbeiten" })
      .click();
    await boardPage
      .getByRole("dialog", { name: "Mitglied bearbeiten" })
      .getByText(`Zuletzt geändert von ${colleague.email} am`)
      .waitFor();
    await screenshot(boardPage, "member-last-changed");
    await boardPage.keyboard.press("Escape");

    // Removal, after a question, ends the colleague's access while signed in
    await goTo(boardPage, /Einstellungen/);
    const row = section.getByTestId("colleague").filter({ hasText: colleague.email });
    await row.getByText("Büro").first().waitFor({ state: "attached" });
    await section.scrollIntoViewIfNeeded();
    await screenshot(boardPage, "colleagues-section");
    await row.getByRole("button", { name: "Entfernen" }).click();
    await boardPage.getByRole("button", { name: "Ja, entfernen" }).click();
    await row.waitFor({ state: "detached" });

    await goTo(page, /Dashboard/);
    await page.waitForURL("**/onboarding", { timeout: 30_000 });
    assert.equal(pathOf(page), "/onboarding");
    assert.deepEqual(boardWindow.problems, []);
    await boardWindow.context.close();
    await colleagueWindow.context.close();
  });
});
