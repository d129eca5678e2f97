import assert from "node:assert/strict";
import { before, describe, it } from "node:test";
import { createOfficeUser, psql } from "../lib/backend.mjs";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import { berlinDay, insertEvent } from "../lib/events.mjs";
import { eventCard, eventDialog, openEventsScreen } from "../lib/events-screen.mjs";
import {
  cardWritten,
  hostCalls,
  layUnreadableCard,
  placeCard,
  setReaderMissing,
  setWriteAnswer,
} from "../lib/fake-host.mjs";
import { createKioskEvent, groupNames, openKiosk } from "../lib/kiosk.mjs";
import { addEvent, kioskToggle, organizationIdOf, sqlJson } from "../lib/members.mjs";
import { signIn, useBrowser } from "../lib/window.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const NO_CONNECTION = "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.";

const statusOf = (eventId) =>
  sqlJson(`select to_json(status) from public.events where id = :'id'`, { id: eventId });

/** Moves an event's date to Berlin now plus some minutes. */
const moveEvent = (organizationId, name, minutes) =>
  psql(
    environment.dataDir,
    `update public.events set event_date = date_trunc('minute', (now() + make_interval(mins => :'minutes'))
       at time zone 'Europe/Berlin') where organization_id = :'org' and name = :'name';`,
    { org: organizationId, name, minutes: String(minutes) },
  );

async function submitCodes(page, { checkinId, pin }) {
  await page.getByLabel("Einlass-ID").fill(checkinId);
  await page.getByLabel("PIN").fill(pin);
  await page.getByRole("button", { name: "Einlass öffnen" }).click();
}

/** Fails every request to the backend whose address matches, until the returned undo. */
async function cutOff(page, pattern, method = null) {
  const handler = (route) =>
    method === null || route.request().method() === method ? route.abort() : route.fallback();
  await page.route(pattern, handler);
  return () => page.unroute(pattern, handler);
}

describe("the door on its own", { skip }, () => {
  it("opens a planned meeting from its lead time on, and not before", async () => {
    const fixture = await createKioskEvent(environment.dataDir);
    await psql(
      environment.dataDir,
      `update public.events set status = 'finished', is_active = false, finished_at = now()
       where id = :'id';`,
      { id: fixture.runningEventId },
    );
    await moveEvent(fixture.organizationId, "Sommerfest", 180);
    const { page, context, problems } = await windows.open();
    await page.goto("/checkin");
    await submitCodes(page, fixture.codes.planned);
    const early = page.getByRole("alert");
    await early.waitFor();
    assert.match(
      await early.innerText(),
      /^Der Einlass für „Sommerfest“ öffnet erst am \d\d\.\d\d\.\d{4}, \d\d:\d\d\.$/,
    );
    await screenshot(page, "kiosk-entry-too-early");

    await moveEvent(fixture.organizationId, "Sommerfest", 30);
    await page.getByRole("button", { name: "Einlass öffnen" }).click();
    await page.getByRole("heading", { name: "Sommerfest" }).waitFor();
    await page.getByText("📡 NFC aktiv").waitFor();
    const eventId = await sqlJson(
      `select to_json(id) from public.events where organization_id = :'org' and name = 'Sommerfest'`,
      { org: fixture.organizationId },
    );
    assert.equal(await statusOf(eventId), "running");
    assert.deepEqual(problems, []);
    await context.close();
  });

  describe("office", () => {
    let user;
    let organizationId;
    before(async () => {
      user = await createOfficeUser(environment.dataDir);
      organizationId = await organizationIdOf(user.email);
    });

    it("starts a due meeting from the dashboard, without the events screen", async () => {
      const due = await addEvent(organizationId, { name: "Fällige Sitzung", status: "planned" });
      const { page, context } = await windows.open();
      await signIn(page, user);
      await page.waitForURL("**/dashboard");
      for (let i = 0; i < 100 && (await statusOf(due.id)) !== "running"; i++) await sleep(100);
      assert.equal(await statusOf(due.id), "running");
      await psql(
        environment.dataDir,
        `update public.events set status = 'finished', is_active = false, finished_at = now() where id = :'id';`,
        { id: due.id },
      );
      await context.close();
    });

    it("starts a meeting now, and a stale dialog deletes nothing that started meanwhile", async () => {
      const later = `${berlinDay(5)} 19:00`;
      const startNow = await insertEvent(organizationId, { name: "Sofortstart", eventDate: later });
      const stale = await insertEvent(organizationId, { name: "Nachzügler", eventDate: later });
      const { page, context, problems } = await windows.open();
      await openEventsScreen(page, user);
      const card = (name) => eventCard(page, name);
      const dialog = eventDialog(page);

      await card("Sofortstart").click();
      await dialog.getByRole("button", { name: "▶ Jetzt starten" }).click();
      await page.getByRole("button", { name: "Jetzt starten", exact: true }).click();
      await dialog.getByText("🟢 Läuft").waitFor();
      await dialog.getByText("Quorum-Fortschritt").waitFor();
      assert.equal(await statusOf(startNow), "running");
      await dialog.getByRole("button", { name: "Schließen" }).click();

      // Another meeting runs: the dialog names it and starts nothing.
      await card("Nachzügler").click();
      await dialog.getByRole("button", { name: "▶ Jetzt starten" }).click();
      await page.getByRole("button", { name: "Jetzt starten", exact: true }).click();
      await dialog
        .getByText(
          "Es läuft bereits die Veranstaltung „Sofortstart“. Sie muss erst beendet werden.",
        )
        .waitFor();
      assert.equal(await statusOf(stale), "planned");

      // Meanwhile the first one ends and the door starts the second one.
      await psql(
        environment.dataDir,
        `update public.events set status = 'finished', is_active = false, finished_at = now() where id = :'a';
         update public.events set status = 'running', is_active = true where id = :'b';`,
        { a: startNow, b: stale },
      );
      await dialog.getByRole("button", { name: "🗑 Löschen" }).click();
      await page.getByRole("button", { name: "Löschen", exact: true }).click();
      await dialog.getByText("Die Veranstaltung wurde inzwischen geändert.").waitFor();
      await dialog.getByText("🟢 Läuft").waitFor();
      await screenshot(page, "event-dialog-changed-meanwhile");
      assert.equal(await statusOf(stale), "running");
      assert.deepEqual(problems, []);
      await context.close();
    });

    it("the dashboard follows a check-in made at the door within one refresh", async () => {
      await psql(
        environment.dataDir,
        `update public.events set status = 'finished', is_active = false, finished_at = now()
         where organization_id = :'org' and status = 'running';`,
        { org: organizationId },
      );
      const running = await addEvent(organizationId, {
        name: "Live-Versammlung",
        status: "running",
        memberCount: 4,
        percentage: 50,
      });
      const { page, context } = await windows.open();
      await signIn(page, user);
      await page.waitForURL("**/dashboard");
      await page.getByText("Live-Versammlung").waitFor();
      const before = await page.getByTestId("running-count").innerText();
      assert.equal(before, "0 / 2");
      await kioskToggle(running.codes, running.id, "1005");
      await page
        .getByTestId("running-count")
        .filter({ hasText: "1 / 2" })
        .waitFor({ timeout: 12_000 });
      await context.close();
    });
  });

  describe("at the door", () => {
    let fixture;
    before(async () => {
      fixture = await createKioskEvent(environment.dataDir);
    });

    it("tells a missing reader and an unreadable card apart", async () => {
      const { page, context, problems } = await windows.open();
      await page.goto("/checkin");
      await setReaderMissing(page, "Kein Kartenleser angeschlossen.");
      await submitCodes(page, fixture.codes.running);
      const state = page.getByTestId("reader-state");
      await state.filter({ hasText: "⚠️ Kein Kartenleser" }).waitFor();
      assert.match(await state.innerText(), /Kein Kartenleser angeschlossen\./);
      assert.equal(await page.getByText("📡 NFC aktiv").count(), 0);
      await screenshot(page, "kiosk-no-reader");

      await setReaderMissing(page, null);
      await page.getByText("📡 NFC aktiv").waitFor({ timeout: 5000 });
      assert.equal(await state.count(), 0);

      await layUnreadableCard(page);
      const banner = page.getByTestId("card-banner");
      await banner.filter({ hasText: "⚠️ Karte nicht lesbar" }).waitFor();
      await screenshot(page, "kiosk-unreadable-card");
      await banner.waitFor({ state: "detached", timeout: 5000 });
      assert.deepEqual(problems, []);
      await context.close();
    });

    it("checks a new member in with the card left on the reader, and ignores an abandoned one", async () => {
      const { page, context, problems } = await windows.open();
      await openKiosk(page, fixture.codes.running);
      const form = page.getByRole("region", { name: "Vorläufiges Mitglied anlegen" });
      const overlay = page.getByRole("dialog", { name: "NFC Karte beschreiben" });
      const written = async () =>
        (await hostCalls(page)).filter((c) => c.name === "nfc_write").at(-1).args.memberNumber;

      await page.getByRole("button", { name: "+ Neues Mitglied" }).click();
      await form.getByPlaceholder("Vorname").fill("Lea");
      await form.getByPlaceholder("Nachname").fill("Liegenlasser");
      await form.getByRole("button", { name: "📡 NFC Karte beschreiben" }).click();
      await overlay.getByText("Karte erfolgreich beschrieben!").waitFor();
      await placeCard(page, await written());
      await overlay.getByRole("button", { name: "Schließen" }).click();
      await form.getByRole("button", { name: "Mitglied erstellen" }).click();
      await page.getByText("📡 ✅ Eingecheckt: Lea Liegenlasser").waitFor();
      assert.deepEqual(await groupNames(page, "in"), ["Liegenlasser, Lea"]);
      assert.equal(await page.getByText(/Mitglied nicht gefunden/).count(), 0);

      // Written, then given up: the card still lying there gives no warning.
      await page.getByTestId("card-banner").waitFor({ state: "detached", timeout: 6000 });
      await page.getByRole("button", { name: "+ Neues Mitglied" }).click();
      await form.getByPlaceholder("Vorname").fill("Otto");
      await form.getByPlaceholder("Nachname").fill("Ohnemitglied");
      await form.getByRole("button", { name: "📡 NFC Karte beschreiben" }).click();
      await overlay.getByText("Karte erfolgreich beschrieben!").waitFor();
      await placeCard(page, await written());
      await overlay.getByRole("button", { name: "Schließen" }).click();
      await form.getByRole("button", { name: "Abbrechen" }).click();
      await page.getByText("📡 NFC aktiv").waitFor();
      await sleep(800);
      assert.equal(await page.getByTestId("card-banner").count(), 0);
      assert.deepEqual(problems, []);
      await context.close();
    });

    it("says so when a number cannot be reserved, a member cannot be created or a manual toggle fails", async () => {
      const { page, context } = await windows.open();
      await openKiosk(page, fixture.codes.running);
      const form = page.getByRole("region", { name: "Vorläufiges Mitglied anlegen" });
      const overlay = page.getByRole("dialog", { name: "NFC Karte beschreiben" });
      await page.getByRole("button", { name: "+ Neues Mitglied" }).click();
      await form.getByPlaceholder("Vorname").fill("Rita");
      await form.getByPlaceholder("Nachname").fill("Reserve");

      let restore = await cutOff(page, "**/rpc/generate_member_number");
      await form.getByRole("button", { name: "📡 NFC Karte beschreiben" }).click();
      await form
        .getByRole("alert")
        .filter({ hasText: `Es konnte keine Mitgliedsnummer vergeben werden: ${NO_CONNECTION}` })
        .waitFor();
      await page.getByText("📡 NFC aktiv").waitFor();
      await restore();

      await setWriteAnswer(page, cardWritten("04CAFE00BEEF00", "ok"));
      await form.getByRole("button", { name: "📡 NFC Karte beschreiben" }).click();
      await overlay.getByText("Karte erfolgreich beschrieben!").waitFor();
      const number = (await hostCalls(page)).filter((c) => c.name === "nfc_write").at(-1)
        .args.memberNumber;
      await overlay.getByRole("button", { name: "Schließen" }).click();
      restore = await cutOff(page, "**/rest/v1/members*", "POST");
      await form.getByRole("button", { name: "Mitglied erstellen" }).click();
      const failed = form.getByRole("alert");
      await failed.filter({ hasText: "Das Mitglied konnte nicht angelegt werden:" }).waitFor();
      await screenshot(page, "kiosk-create-failed");
      await restore();
      await failed.getByRole("button", { name: "Erneut versuchen" }).click();
      await page.getByText("ℹ️ Rita Reserve angelegt – noch NICHT eingecheckt!").waitFor();
      const created = await sqlJson(
        `select to_json(member_number) from public.members where organization_id = :'org' and last_name = 'Reserve'`,
        { org: fixture.organizationId },
      );
      assert.equal(created, number);

      // Without an answer the door goes offline and keeps the toggle in its journal.
      restore = await cutOff(page, "**/rpc/toggle_checkin_by_member_number");
      await page.getByTestId("member-row").filter({ hasText: "Albers, Anna" }).click();
      await page.getByRole("button", { name: "✓ Manuell einchecken" }).click();
      await page
        .getByTestId("manual-strip")
        .filter({ hasText: "✅ Eingecheckt (offline): Anna Albers" })
        .waitFor();
      await page.getByTestId("offline-strip").filter({ hasText: "(1 wartend)" }).waitFor();
      // a new member needs a number from the server: the door says so instead of a form
      await page.getByRole("button", { name: "+ Neues Mitglied" }).click();
      await page
        .getByTestId("manual-strip")
        .filter({ hasText: "Neue Mitglieder brauchen eine Mitgliedsnummer vom Server" })
        .waitFor();
      await restore();
      await context.close();
    });

    it("shows a failed load with a retry instead of empty figures", async () => {
      const { page, context } = await windows.open();
      await page.goto("/checkin");
      const restore = await cutOff(page, "**/rest/v1/checkins*");
      await submitCodes(page, fixture.codes.running);
      const problem = page.getByTestId("load-problem");
      await problem.filter({ hasText: NO_CONNECTION }).waitFor();
      assert.equal(await page.getByTestId("figure-present").count(), 0);
      await screenshot(page, "kiosk-load-failed");
      await restore();
      await problem.getByRole("button", { name: "Erneut versuchen" }).click();
      await problem.waitFor({ state: "detached" });
      await page.getByTestId("figure-present").waitFor();
      await context.close();
    });
  });
});
