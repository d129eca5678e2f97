import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { describe, it } from "node:test";
import { createOfficeUser, psql } from "../lib/backend.mjs";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import { eventRow, insertCheckin, insertEvent, pdfTextAndPicture } from "../lib/events.mjs";
import { eventCard, eventDialog } from "../lib/events-screen.mjs";
import { organizationIdOf } from "../lib/members.mjs";
import { signIn, useBrowser } from "../lib/window.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();

const EVENT_NAME = 'Jahreshauptversammlung "Süd" 2026';
const compact = (text) => text.replace(/\s+/g, "");

/** The fixture's office user with a running meeting: Anna present, Bernd came and left, inactive Dieter present. */
async function meetingWithAttendance() {
  const user = await createOfficeUser(environment.dataDir);
  const organizationId = await organizationIdOf(user.email);
  await psql(
    environment.dataDir,
    `with c as (insert into public.member_categories (organization_id, name, voting_right_type) values (:'org', 'Ordentlich', 'full') returning id)
     update public.members set category_id = (select id from c) where organization_id = :'org' and member_number = '1001';
     insert into public.members (organization_id, first_name, last_name, member_number, is_active, is_confirmed)
     values (:'org', 'Zora', '<b>Zeller</b>', '1007', true, true);`,
    { org: organizationId },
  );
  const eventId = await insertEvent(organizationId, {
    name: EVENT_NAME,
    eventDate: "2026-03-22 19:00",
    status: "running",
    memberCount: 2,
    location: "Vereinsheim",
  });
  await insertCheckin(eventId, organizationId, "1001", { present: true, inAt: "2026-03-22 18:55" });
  await insertCheckin(eventId, organizationId, "1002", {
    present: false,
    inAt: "2026-03-22 19:01",
    outAt: "2026-03-22 21:15",
  });
  await insertCheckin(eventId, organizationId, "1004", { present: true, inAt: "2026-03-22 18:50" });
  return { user, organizationId, eventId };
}

describe("attendance export against the local backend", { skip }, () => {
  it("finishes a meeting, downloads its CSV, prints its report, and schedules and cancels its deletion", async () => {
    const { user, organizationId, eventId } = await meetingWithAttendance();
    const { page, context, problems } = await windows.open();
    await signIn(page, user);
    await page.waitForURL("**/dashboard");
    await page.goto("/events");

    await eventCard(page, EVENT_NAME).click();
    await eventDialog(page).getByRole("button", { name: "⏹ Event beenden" }).click();
    await page
      .getByRole("dialog", { name: "Event beenden" })
      .getByRole("button", { name: "Event beenden" })
      .click();
    const finished = eventCard(page, EVENT_NAME);
    await finished.getByRole("button", { name: "⬇ Export" }).waitFor();

    // CSV
    await finished.getByRole("button", { name: "⬇ Export" }).click();
    await finished.getByRole("menuitem", { name: "🖨 PDF drucken / speichern" }).waitFor();
    await screenshot(page, "events-export-menu");
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      finished.getByRole("menuitem", { name: "📄 CSV herunterladen" }).click(),
    ]);
    assert.equal(
      download.suggestedFilename(),
      "Tessaro_Jahreshauptversammlung__S_d__2026_2026-03-22.csv",
    );
    const bytes = await readFile(await download.path());
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const lines = bytes.subarray(3).toString("utf8").split("\n");
    assert.deepEqual(lines.slice(0, 5), [
      '"Tessaro Export – Jahreshauptversammlung ""Süd"" 2026"',
      '"Datum: 22.03.2026, 19:00"',
      '"Anwesend: 1 / Benötigt: 1 / Gesamt: 2"',
      "",
      '"Nr.","Name","Kategorie","Stimmrecht","Status","Check-In","Check-Out"',
    ]);
    const rows = lines.slice(5);
    assert.equal(rows.length, 5);
    for (const row of [
      '"1001","Albers, Anna","Ordentlich","Vollstimmrecht","Anwesend","18:55","–"',
      '"1002","Brandt, Bernd","–","–","Ausgecheckt","19:01","21:15"',
      '"1003","Conrad, Clara","–","–","Nicht erschienen","–","–"',
      '"1005","Engel, Eva","–","–","Nicht erschienen","–","–"',
      '"1007","<b>Zeller</b>, Zora","–","–","Nicht erschienen","–","–"',
    ]) {
      assert.ok(rows.includes(row), row);
    }
    assert.ok(!bytes.toString("utf8").includes("Dahl"));
    assert.equal(await eventDialog(page).count(), 0, "the export control never opens the dialog");

    // Printed report: the frame over the window, then gone after printing.
    await finished.getByRole("button", { name: "⬇ Export" }).click();
    await finished.getByRole("menuitem", { name: "🖨 PDF drucken / speichern" }).click();
    const frameElement = page.locator("iframe[title=Anwesenheitsprotokoll]");
    await frameElement.waitFor();
    const frame = await (await frameElement.elementHandle()).contentFrame();
    const inFrame = await frame.evaluate(async () => {
      await document.fonts.ready;
      const img = document.querySelector("header img");
      await img.decode().catch(() => {});
      return {
        html: document.documentElement.outerHTML,
        logoWidth: img.naturalWidth,
        title: document.title,
      };
    });
    assert.equal(inFrame.title, `Tessaro – ${EVENT_NAME}`);
    assert.equal(
      inFrame.logoWidth,
      846,
      "the inline wordmark is allowed by the window's content policy",
    );
    await screenshot(page, "events-report-frame");
    await frameElement.waitFor({ state: "detached", timeout: 5000 });
    assert.equal(await finished.getByRole("button", { name: "⬇ Export" }).isEnabled(), true);

    const reportPage = await context.newPage();
    const reportUrl = new URL("/report-preview.html", environment.baseURL).href;
    await reportPage.route(reportUrl, (route) =>
      route.fulfill({
        contentType: "text/html; charset=utf-8",
        body: `<!doctype html>${inFrame.html}`,
      }),
    );
    await reportPage.goto(reportUrl);
    const fonts = await reportPage.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts]
        .filter((f) => f.status === "loaded")
        .map((f) => `${f.family} ${f.weight}`);
    });
    assert.ok(
      fonts.some((f) => f.includes("Syne")),
      `Syne loaded from the bundled stylesheet: ${fonts}`,
    );
    assert.ok(
      fonts.some((f) => f.includes("DM Sans")),
      `DM Sans loaded from the bundled stylesheet: ${fonts}`,
    );
    const pdf = await reportPage.pdf({ format: "A4" });
    await reportPage.close();
    const text = await pdfTextAndPicture(pdf, "events-report-page1");
    for (const expected of [
      "Tessaro",
      "ANWESENHEITSPROTOKOLL",
      EVENT_NAME,
      "22.03.2026, 19:00",
      "Vereinsheim",
      "Quorum 50%",
      "Quorum-Fortschritt",
      "100%",
      "50%",
      "✓ Quorum erreicht – Beschlussfähigkeit hergestellt",
      "Albers, Anna",
      "Brandt, Bernd",
      "<b>Zeller</b>, Zora",
      "Tessaro Labs · Leipzig · tessaro.example",
      "TESSARO v1.0",
      "Ruderclub Teststadt · Berlin",
      "Versammlungsleitung",
      "Protokoll",
    ]) {
      // letter spacing splits capitals into single letters in the PDF's text
      assert.ok(compact(text).includes(compact(expected)), `report shows ${expected}\n${text}`);
    }
    const order = ["Anwesend", "Ausgecheckt", "Nicht erschienen"].map((title) =>
      text.search(new RegExp(`^\\s*${title}\\s+\\d+\\s*$`, "m")),
    );
    assert.ok(
      order.every((at) => at >= 0) && order[0] < order[1] && order[1] < order[2],
      `sections in order: ${order}`,
    );
    assert.ok(!text.includes("Dahl"));

    // Deletion countdown, then cancelled.
    await finished.click();
    await eventDialog(page).getByRole("button", { name: "🗑 Löschen (90 Tage Countdown)" }).click();
    await eventDialog(page).waitFor({ state: "detached" });
    await finished.getByText("🗑 Wird in 90 Tagen gelöscht").waitFor();
    assert.equal(await finished.evaluate((el) => getComputedStyle(el).opacity), "0.7");
    assert.ok((await eventRow(eventId)).delete_at);
    await screenshot(page, "events-deletion-scheduled");
    await finished.click();
    await eventDialog(page).getByText("🗑 Wird in 90 Tagen gelöscht").waitFor();
    await eventDialog(page).getByRole("button", { name: "Löschen abbrechen" }).click();
    await eventDialog(page)
      .getByRole("button", { name: "🗑 Löschen (90 Tage Countdown)" })
      .waitFor();
    assert.equal((await eventRow(eventId)).delete_at, null);
    await page.getByRole("button", { name: "Schließen" }).click();
    await finished.getByText("🗑 Wird in").waitFor({ state: "detached" });
    assert.equal(await finished.evaluate((el) => getComputedStyle(el).opacity), "1");

    // Retention: with eleven finished meetings the one finished longest ago, more than 48 h back, goes.
    const oldest = await insertEvent(organizationId, {
      name: "Sitzung Alt",
      eventDate: "2025-01-10 19:00",
      status: "finished",
      finishedAgo: "72 hours",
    });
    for (let i = 1; i <= 9; i++) {
      await insertEvent(organizationId, {
        name: `Sitzung ${i}`,
        eventDate: `2025-02-${String(i).padStart(2, "0")} 19:00`,
        status: "finished",
        finishedAgo: "1 hour",
      });
    }
    const due = await insertEvent(organizationId, {
      name: "Sitzung Fällig",
      eventDate: "2025-03-01 19:00",
      status: "finished",
      finishedAgo: "1 hour",
      deleteAt: "2026-01-01T00:00:00Z",
    });
    await page.reload();
    await page
      .getByText(
        "⚠️ Maximale Anzahl beendeter Events erreicht (10/10). Älteste Events werden nach 48h automatisch gelöscht.",
      )
      .waitFor();
    assert.equal(await eventRow(oldest), null);
    assert.equal(await eventRow(due), null);
    assert.equal(
      await page.getByRole("region", { name: "Beendet" }).getByTestId("event-card").count(),
      10,
    );
    await screenshot(page, "events-retention-notice");
    assert.deepEqual(problems, []);
    await context.close();
  });
});
