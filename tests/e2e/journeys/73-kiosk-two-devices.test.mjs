import assert from "node:assert/strict";
import { before, describe, it } from "node:test";
import { environment } from "../lib/environment.mjs";
import { layCard } from "../lib/fake-host.mjs";
import { createKioskEvent, openKiosk } from "../lib/kiosk.mjs";
import { useBrowser } from "../lib/window.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();

describe("two kiosks at one event", { skip }, () => {
  let fixture;
  before(async () => {
    fixture = await createKioskEvent(environment.dataDir);
  });

  it("toggle the same member at the same moment once each, say what the backend did, and agree after their next load", async () => {
    const left = await windows.open();
    const right = await windows.open();
    await openKiosk(left.page, fixture.codes.running);
    await openKiosk(right.page, fixture.codes.running);

    await Promise.all([layCard(left.page, "5001"), layCard(right.page, "5001")]);
    const banners = await Promise.all(
      [left.page, right.page].map(async (page) => {
        const banner = page.getByTestId("card-banner");
        await banner.waitFor();
        return banner.innerText();
      }),
    );
    assert.deepEqual(banners.sort(), [
      "📡 ↩️ Ausgecheckt: Anna Albers",
      "📡 ✅ Eingecheckt: Anna Albers",
    ]);

    // In, then out: both screens end with Anna checked out, at the latest after the 10 s reload.
    for (const { page } of [left, right]) {
      await page.getByTestId("group-out").getByText("Albers, Anna").waitFor({ timeout: 15_000 });
      assert.equal(await page.getByTestId("figure-present").innerText(), "0");
    }
    assert.deepEqual([...left.problems, ...right.problems], []);
    await left.context.close();
    await right.context.close();
  });
});
