// The door counts who may vote: supporting members and guests without a vote are present
// but do not bring the meeting to its quorum, and without the number of entitled members
// the door says what is missing instead of calling the meeting quorate.
import assert from "node:assert/strict";
import { before, describe, it } from "node:test";
import { psql } from "../lib/backend.mjs";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import { layCard } from "../lib/fake-host.mjs";
import { createKioskEvent, openKiosk } from "../lib/kiosk.mjs";
import { useBrowser } from "../lib/window.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();

async function checkIn(page, number, name) {
  await layCard(page, number);
  await page.getByText(`📡 ✅ Eingecheckt: ${name}`).waitFor();
}

async function recordFinding(page) {
  await page.getByRole("button", { name: "⚖️ Beschlussfähigkeit feststellen" }).click();
  await page.getByRole("button", { name: "Jetzt feststellen" }).click();
}

describe("the door counts who may vote", { skip }, () => {
  let fixture;
  before(async () => {
    fixture = await createKioskEvent(environment.dataDir);
  });

  it("shows guests as present without counting them towards the quorum", async () => {
    const { page, problems } = await windows.open();
    await openKiosk(page, fixture.codes.running);
    // 4 entitled at 50 % plus one: 3 required. Albers votes, Conrad is a guest without a
    // vote, Engel has no category and so votes.
    await checkIn(page, "5001", "Anna Albers");
    await checkIn(page, "5003", "Clara Conrad");
    await checkIn(page, "5005", "Eva Engel");
    await page.getByTestId("figure-present").filter({ hasText: "3" }).waitFor();
    assert.equal(
      await page.getByTestId("figure-present-note").innerText(),
      "(davon 2 stimmberechtigt)",
    );
    await page.getByText("Noch 1 Mitglied bis zum Quorum").waitFor();
    assert.equal(await page.getByText("✅ Quorum erreicht!").count(), 0);

    await recordFinding(page);
    const finding = page.getByTestId("finding").last();
    await finding.waitFor();
    assert.match(await finding.innerText(), /Nicht beschlussfähig/);
    assert.match(
      await finding.innerText(),
      /3 \(davon 2 stimmberechtigt\) anwesend · 3 erforderlich/,
    );
    await screenshot(page, "door-voters-short");

    await checkIn(page, "5004", "Dieter Dahl");
    await page.getByText("✅ Quorum erreicht!").waitFor();
    assert.equal(
      await page.getByTestId("figure-present-note").innerText(),
      "(davon 3 stimmberechtigt)",
    );
    assert.deepEqual(problems, []);
  });

  it("says the number of entitled members is missing and records no finding without it", async () => {
    await psql(environment.dataDir, `update public.events set member_count = 0 where id = :'id'`, {
      id: fixture.runningEventId,
    });
    const { page, problems } = await windows.open();
    await openKiosk(page, fixture.codes.running);
    await page
      .getByText(
        "⚠️ Quorum nicht prüfbar: Die Zahl der stimmberechtigten Mitglieder fehlt. Trage sie im Event unter „Stimmberechtigte Mitglieder“ ein.",
      )
      .waitFor();
    assert.equal(await page.getByText("✅ Quorum erreicht!").count(), 0);
    await recordFinding(page);
    await page
      .getByText(
        /Die Beschlussfähigkeit kann nicht festgestellt werden: Die Zahl der stimmberechtigten Mitglieder fehlt/,
      )
      .waitFor();
    assert.equal(await page.getByTestId("finding").count(), 0);
    await screenshot(page, "door-voters-missing-count");
    assert.deepEqual(problems, []);
  });
});
