import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { createOfficeUser } from "../lib/backend.mjs";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import { berlinDay, eventRow, eventsOf, insertCheckin, insertEvent } from "../lib/events.mjs";
import { eventCard, eventDialog, openEventsScreen } from "../lib/events-screen.mjs";
import { organizationIdOf } from "../lib/members.mjs";
import { useBrowser } from "../lib/window.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();

const group = (page, title) => page.getByRole("region", { name: title, exact: true });

async function createEvent(page, { name, date, time, memberCount }) {
  await page.getByRole("button", { name: "+ Neue Veranstaltung" }).click();
  const form = page.getByRole("form", { name: "Neue Veranstaltung" });
  await form.getByLabel("Name *").fill(name);
  await form.getByLabel("Datum *").fill(date);
  await form.getByLabel("Uhrzeit").fill(time);
  await form.getByLabel("Stimmberechtigte Mitglieder").fill(String(memberCount));
  await form.getByRole("button", { name: "Speichern" }).click();
  await form.waitFor({ state: "detached" });
}

describe("events lifecycle against the local backend", { skip }, () => {
  it("starts a due event within one pass and the next one only after the first is finished; codes stay masked on every open", async () => {
    const user = await createOfficeUser(environment.dataDir);
    const organizationId = await organizationIdOf(user.email);
    const window = await windows.open();
    const { page, context, problems } = window;
    await context.clock.install();
    // the backend draws the access codes; the window asks for none
    const codeRequests = [];
    page.on("request", (request) => {
      if (request.url().includes("/rpc/generate_event_code")) codeRequests.push(request.url());
    });
    await openEventsScreen(window.page, user);
    await page.getByText("Keine geplanten Veranstaltungen.").waitFor();
    assert.equal(await page.getByText("0 Veranstaltungen gesamt").count(), 1);

    await page.getByRole("button", { name: "+ Neue Veranstaltung" }).click();
    const form = page.getByRole("form", { name: "Neue Veranstaltung" });
    await form.getByLabel("Stimmberechtigte Mitglieder").fill("25");
    await form.getByText("Ohne +1: 13, mit +1: 14 nötig.").waitFor();
    await form.getByRole("button", { name: "Speichern" }).click();
    await form.getByText("⚠️ Bitte gib einen Namen ein.").waitFor();
    await screenshot(page, "events-create-form");
    await form.getByRole("button", { name: "Abbrechen" }).click();

    await createEvent(page, {
      name: "Frühjahrsversammlung",
      date: berlinDay(-1),
      time: "19:00",
      memberCount: 4,
    });
    await group(page, "Geplant").getByText("Frühjahrsversammlung").waitFor();
    const [first] = await eventsOf(organizationId);
    assert.equal(first.event_date, `${berlinDay(-1)} 19:00:00`);
    const stored = await eventRow(first.id);
    for (const [column, length] of [
      ["event_code", 6],
      ["board_id", 6],
      ["board_pin", 4],
      ["checkin_id", 6],
      ["checkin_pin", 4],
    ]) {
      assert.match(stored[column], new RegExp(`^[0-9A-Z]{${length}}$`), column);
    }
    assert.deepEqual(codeRequests, []);

    await context.clock.fastForward(60_000);
    await group(page, "Läuft").getByText("Frühjahrsversammlung").waitFor();
    assert.equal((await eventRow(first.id)).is_active, true);

    await createEvent(page, {
      name: "Herbstversammlung",
      date: berlinDay(-2),
      time: "10:00",
      memberCount: 0,
    });
    await context.clock.fastForward(60_000);
    await page.getByText("2 Veranstaltungen gesamt").waitFor();
    await page.waitForTimeout(500);
    await group(page, "Geplant").getByText("Herbstversammlung").waitFor();
    assert.equal(await group(page, "Läuft").getByTestId("event-card").count(), 1);

    await insertCheckin(first.id, organizationId, "1001", {
      present: true,
      inAt: `${berlinDay(-1)} 18:55`,
    });
    for (let open = 0; open < 2; open++) {
      await eventCard(page, "Frühjahrsversammlung").click();
      const d = eventDialog(page);
      await d.getByText("1 / 2 anwesend").waitFor();
      assert.equal(await d.getByText("Noch 1 Mitglied bis zum Quorum").count(), 1);
      assert.equal(await d.getByText("••••••").count(), 3);
      assert.equal(await d.getByText("••••", { exact: true }).count(), 2);
      assert.equal(await d.getByText(stored.checkin_id).count(), 0);
      await d.getByRole("button", { name: "👁 Einblenden" }).click();
      for (const column of ["event_code", "board_id", "board_pin", "checkin_id", "checkin_pin"]) {
        assert.equal(await d.getByText(stored[column], { exact: true }).count(), 1, column);
      }
      await d.getByRole("button", { name: "🙈 Ausblenden" }).waitFor();
      if (open === 0) {
        await screenshot(page, "events-dialog-running");
        await d.getByRole("button", { name: "Schließen" }).click();
      } else {
        await page.getByTestId("event-dialog-backdrop").click({ position: { x: 5, y: 5 } });
      }
      await d.waitFor({ state: "detached" });
    }

    await eventCard(page, "Frühjahrsversammlung").click();
    await eventDialog(page).getByRole("button", { name: "⏹ Event beenden" }).click();
    const confirm = page.getByRole("dialog", { name: "Event beenden" });
    await confirm
      .getByText(
        "Möchtest du dieses Event wirklich beenden? Dies kann nicht rückgängig gemacht werden.",
      )
      .waitFor();
    await confirm.getByRole("button", { name: "Event beenden" }).click();
    await group(page, "Beendet").getByText("Frühjahrsversammlung").waitFor();
    const finished = await eventRow(first.id);
    assert.equal(finished.status, "finished");
    assert.equal(finished.is_active, false);
    assert.ok(finished.finished_at);

    await context.clock.fastForward(60_000);
    await group(page, "Läuft").getByText("Herbstversammlung").waitFor();
    await screenshot(page, "events-screen");
    assert.deepEqual(problems, []);
    await context.close();
  });

  it("saving a planned event unchanged keeps its date and time in summer and in winter", async () => {
    const user = await createOfficeUser(environment.dataDir);
    const organizationId = await organizationIdOf(user.email);
    const summer = await insertEvent(organizationId, {
      name: "Sommerfest-Planung",
      eventDate: "2027-07-15 19:30",
      location: "Bootshaus",
    });
    const winter = await insertEvent(organizationId, {
      name: "Winterversammlung",
      eventDate: "2027-01-15 19:30",
    });
    const window = await windows.open();
    const { page, context, problems } = window;
    await openEventsScreen(window.page, user);

    for (const [id, name, date] of [
      [summer, "Sommerfest-Planung", "2027-07-15"],
      [winter, "Winterversammlung", "2027-01-15"],
    ]) {
      const shown = `${date.slice(8, 10)}.${date.slice(5, 7)}.${date.slice(0, 4)}, 19:30`;
      await eventCard(page, name).getByText(`📅 ${shown}`).waitFor();
      await eventCard(page, name).click();
      const d = eventDialog(page);
      await d.getByRole("button", { name: "✏️ Bearbeiten" }).click();
      const edit = d.getByRole("form", { name: "Event bearbeiten" });
      assert.equal(await edit.getByLabel("Datum").inputValue(), date);
      assert.equal(await edit.getByLabel("Uhrzeit").inputValue(), "19:30");
      if (name === "Sommerfest-Planung") await screenshot(page, "events-dialog-edit");
      await edit.getByRole("button", { name: "💾 Speichern" }).click();
      // the dialog stays open and shows what was saved
      await edit.waitFor({ state: "detached" });
      await d.getByText(shown).waitFor();
      assert.equal((await eventRow(id)).event_date, `${date} 19:30:00`);
      await d.getByRole("button", { name: "Schließen" }).click();
      await d.waitFor({ state: "detached" });
      await eventCard(page, name).getByText(`📅 ${shown}`).waitFor();
    }

    await eventCard(page, "Winterversammlung").click();
    await eventDialog(page).getByRole("button", { name: "🗑 Löschen" }).click();
    const confirm = page.getByRole("dialog", { name: "Event löschen" });
    await confirm
      .getByText(
        "Möchtest du dieses geplante Event wirklich löschen? Diese Aktion kann nicht rückgängig gemacht werden.",
      )
      .waitFor();
    await confirm.getByRole("button", { name: "Löschen" }).click();
    await eventCard(page, "Winterversammlung").waitFor({ state: "detached" });
    assert.equal(await eventRow(winter), null);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
