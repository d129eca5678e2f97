import assert from "node:assert/strict";
import { before, describe, it } from "node:test";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import { createKioskEvent } from "../lib/kiosk.mjs";
import { pathOf, useBrowser } from "../lib/window.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();
const FAILURE = "Ungültige ID oder PIN, oder kein aktives Event gefunden.";

describe("check-in entry", { skip }, () => {
  let fixture;
  before(async () => {
    fixture = await createKioskEvent(environment.dataDir);
  });

  async function submit(page, checkinId, pin) {
    await page.getByLabel("Einlass-ID").fill(checkinId);
    await page.getByLabel("PIN").fill(pin);
    await page.getByRole("button", { name: "Einlass öffnen" }).click();
  }

  it("refuses a wrong PIN and finished events with one message and the fields kept, and names the running event to a planned one", async () => {
    const { page, context, problems } = await windows.open();
    await page.goto("/checkin");
    await page.getByText("Einlass-Terminal").waitFor();
    await screenshot(page, "kiosk-entry");
    const { running, planned, finished } = fixture.codes;
    const wrongPin = running.pin === "0000" ? "1111" : "0000";
    for (const [checkinId, pin] of [
      [running.checkinId, wrongPin],
      [finished.checkinId, finished.pin],
      [` ${running.checkinId.slice(0, 5)}`, running.pin],
    ]) {
      await submit(page, checkinId, pin);
      await page.getByRole("alert").filter({ hasText: FAILURE }).waitFor();
      assert.equal(pathOf(page), "/checkin");
      assert.equal(await page.getByLabel("Einlass-ID").inputValue(), checkinId);
      assert.equal(await page.getByLabel("PIN").inputValue(), pin);
      assert.equal(await page.getByRole("button", { name: "Einlass öffnen" }).isEnabled(), true);
    }
    await screenshot(page, "kiosk-entry-refused");
    // A due planned event of the same organization waits until the running one is finished.
    await submit(page, planned.checkinId, planned.pin);
    await page
      .getByRole("alert")
      .filter({ hasText: "Es läuft bereits die Veranstaltung „Jahreshauptversammlung“." })
      .waitFor();
    assert.equal(pathOf(page), "/checkin");
    assert.equal(await page.evaluate(() => sessionStorage.getItem("checkin_event")), null);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("upper-cases what is typed, opens the running event and hands it over without its codes", async () => {
    const { page, context, problems } = await windows.open();
    await page.goto("/checkin");
    // An older hand-over from an earlier visit is replaced by the new one.
    await page.evaluate(() =>
      sessionStorage.setItem("checkin_event", JSON.stringify({ id: "alt", name: "Alt" })),
    );
    const { checkinId, pin } = fixture.codes.running;
    await page.getByLabel("Einlass-ID").pressSequentially(checkinId.toLowerCase());
    await page.getByLabel("PIN").pressSequentially(pin.toLowerCase());
    assert.equal(await page.getByLabel("Einlass-ID").inputValue(), checkinId);
    assert.equal(await page.getByLabel("PIN").inputValue(), pin);
    await page.getByLabel("PIN").press("Enter");
    await page.waitForURL(`**/checkin/session/${fixture.runningEventId}`);
    await page.getByRole("heading", { name: "Jahreshauptversammlung" }).waitFor();

    const handover = await page.evaluate(() => sessionStorage.getItem("checkin_event"));
    assert.deepEqual(JSON.parse(handover), {
      id: fixture.runningEventId,
      name: "Jahreshauptversammlung",
      member_count: 4,
      quorum_percentage: 50,
      quorum_plus_one: true,
    });
    assert.ok(
      !handover.includes(checkinId) && !handover.includes(pin),
      "hand-over record holds no codes",
    );
    const access = JSON.parse(await page.evaluate(() => sessionStorage.getItem("checkin_access")));
    assert.deepEqual(Object.keys(access).sort(), ["doorKey", "eventId"]);
    assert.equal(access.eventId, fixture.runningEventId);
    assert.match(access.doorKey, /^[0-9a-f]{64}$/, "the window keeps the door key, not ID and PIN");
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("leads a session route without hand-over back to the entry", async () => {
    const { page, context } = await windows.open();
    await page.goto(`/checkin/session/${fixture.runningEventId}`);
    await page.waitForURL("**/checkin");
    await page.getByRole("button", { name: "← Zurück zur Startseite" }).click();
    await page.waitForURL((url) => url.pathname === "/");
    await context.close();
  });
});
