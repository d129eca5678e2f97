import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { before, describe, it } from "node:test";
import { createOfficeUser } from "../lib/backend.mjs";
import { environment } from "../lib/environment.mjs";
import { pdfTextAndPicture } from "../lib/events.mjs";
import { eventCard, openEventsScreen } from "../lib/events-screen.mjs";
import {
  addEvent,
  kioskRecordFinding,
  kioskToggle,
  organizationIdOf,
  sqlJson,
} from "../lib/members.mjs";
import { useBrowser } from "../lib/window.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();
const compact = (text) => text.replace(/\s+/g, "");
const NAME = "Mitgliederversammlung Verlauf";

describe("presence over time in the export", { skip }, () => {
  let user;
  before(async () => {
    user = await createOfficeUser(environment.dataDir);
    const org = await organizationIdOf(user.email);
    const event = await addEvent(org, { name: NAME, status: "running", memberCount: 4 });
    await kioskToggle(event.codes, event.id, "1005");
    await kioskToggle(event.codes, event.id, "1002");
    await kioskRecordFinding(event.codes, event.id, "TOP 1 Eröffnung");
    await kioskToggle(event.codes, event.id, "1002");
    await kioskRecordFinding(event.codes, event.id, "TOP 5 Satzungsänderung");
    await sqlJson(
      `update public.events set status = 'finished', is_active = false, finished_at = now()
        where id = :'id' returning to_json(id)`,
      { id: event.id },
    );
  });

  it("downloads the ledger and prints the findings and the curve", async () => {
    const { page, context, problems } = await windows.open();
    await openEventsScreen(page, user);
    const card = eventCard(page, NAME);

    await card.getByRole("button", { name: "⬇ Export" }).click();
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      card.getByRole("menuitem", { name: "📈 Anwesenheitsverlauf (CSV)" }).click(),
    ]);
    assert.match(download.suggestedFilename(), /_Anwesenheitsverlauf\.csv$/);
    const bytes = await readFile(await download.path());
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const lines = bytes.subarray(3).toString("utf8").split("\n");
    assert.equal(lines[0], `"Tessaro Anwesenheitsverlauf – ${NAME}"`);
    assert.equal(
      lines[2],
      '"Zeit","Bewegung","Nr.","Name","Stimmrecht","Gewicht","Quelle","Gerät"',
    );
    assert.deepEqual(
      lines.slice(3).map((line) => line.split('","').slice(1, 4).join(" ")),
      ["Check-In 1005 Eva Engel", "Check-In 1002 Bernd Brandt", "Check-Out 1002 Bernd Brandt"],
    );
    await card.getByRole("status").filter({ hasText: "Gespeichert unter" }).waitFor();

    await card.getByRole("button", { name: "⬇ Export" }).click();
    await card.getByRole("menuitem", { name: "🖨 PDF drucken / speichern" }).click();
    const frameElement = page.locator("iframe[title=Anwesenheitsprotokoll]");
    await frameElement.waitFor();
    const frame = await (await frameElement.elementHandle()).contentFrame();
    const html = await frame.evaluate(() => document.documentElement.outerHTML);
    assert.equal((html.match(/class="presence-chart__finding"/g) ?? []).length, 2);

    const reportPage = await context.newPage();
    const reportUrl = new URL("/report-preview.html", environment.baseURL).href;
    await reportPage.route(reportUrl, (route) =>
      route.fulfill({ contentType: "text/html; charset=utf-8", body: `<!doctype html>${html}` }),
    );
    await reportPage.goto(reportUrl);
    // the curve first, so the picture of the first page shows it
    await reportPage.evaluate(() => {
      const main = document.querySelector("main");
      main.insertBefore(document.querySelector(".presence-curve"), main.querySelector(".quorum"));
    });
    const text = await pdfTextAndPicture(await reportPage.pdf({ format: "A4" }), "presence-report");
    for (const expected of [
      "Feststellungen der Beschlussfähigkeit",
      // the findings' rows: label, present, required (and the first one's verdict)
      "TOP 1 Eröffnung 2 2 beschlussfähig",
      "TOP 5 Satzungsänderung 1 2",
      "Anwesenheitsverlauf",
    ]) {
      assert.ok(compact(text).includes(compact(expected)), `report shows ${expected}\n${text}`);
    }
    await reportPage.close();
    assert.deepEqual(problems, []);
  });
});
