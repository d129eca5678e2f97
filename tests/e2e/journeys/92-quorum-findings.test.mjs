import assert from "node:assert/strict";
import { before, describe, it } from "node:test";
import { createOfficeUser } from "../lib/backend.mjs";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
import { openKiosk } from "../lib/kiosk.mjs";
import { addEvent, kioskToggle, organizationIdOf, sqlJson } from "../lib/members.mjs";
import { useBrowser } from "../lib/window.mjs";
import { eventCard, eventDialog, openEventsScreen } from "../lib/events-screen.mjs";

const skip = environment.backendMissing
  ? `lokales Backend fehlt (${environment.backendMissing})`
  : false;
const windows = useBrowser();
const NAME = "Mitgliederversammlung Feststellungen";

/** The value of a date-time field for an instant, in Berlin time ("2026-03-22T19:42:05"). */
const berlinField = (instant) =>
  new Intl.DateTimeFormat("sv-SE", {
    timeZone: "Europe/Berlin",
    dateStyle: "short",
    timeStyle: "medium",
  })
    .format(instant)
    .replace(" ", "T");

async function recordFinding(scope, label) {
  await scope.getByRole("button", { name: "⚖️ Beschlussfähigkeit feststellen" }).click();
  if (label) await scope.getByLabel("Anlass (optional)").fill(label);
  await scope.getByRole("button", { name: "Jetzt feststellen" }).click();
  await scope.getByLabel("Anlass (optional)").waitFor({ state: "detached" });
}

const firstArrival = async (eventId) =>
  new Date(
    await sqlJson(`select to_json(min(at)) from public.checkin_ledger where event_id = :'id'`, {
      id: eventId,
    }),
  );

/** The time field takes whole seconds: the second arrival waits for the next one, so a
 * moment between the two arrivals can be asked for. */
async function pastTheSecondOfTheFirstArrival(eventId) {
  const first = await firstArrival(eventId);
  const wait = Math.ceil(first.getTime() / 1000) * 1000 + 200 - Date.now();
  if (wait > 0) await new Promise((r) => setTimeout(r, wait));
}

const findingTexts = (scope) => scope.getByTestId("finding").allInnerTexts();
const figuresOf = (texts) => texts.map((text) => text.split("\n").find((l) => /anwesend/.test(l)));

async function openDialog(page, user) {
  await openEventsScreen(page, user);
  await eventCard(page, NAME).click();
  return eventDialog(page);
}

describe("quorum findings and presence at a time", { skip }, () => {
  let user;
  let event;
  before(async () => {
    user = await createOfficeUser(environment.dataDir);
    const org = await organizationIdOf(user.email);
    event = await addEvent(org, { name: NAME, status: "running", memberCount: 4 });
  });

  it("records two findings at the door and one in the dialog, which lists and annotates them; a finished meeting refuses in German", async () => {
    const door = await windows.open();
    await openKiosk(door.page, event.codes);
    const doorFindings = door.page.getByRole("region", { name: "Beschlussfähigkeit" });

    await kioskToggle(event.codes, event.id, "1005");
    await recordFinding(doorFindings, "TOP 1 Eröffnung");
    await pastTheSecondOfTheFirstArrival(event.id);
    await kioskToggle(event.codes, event.id, "1002");
    await recordFinding(doorFindings, "TOP 5 Satzungsänderung");
    const atDoor = await findingTexts(doorFindings);
    assert.equal(atDoor.length, 2);
    assert.match(atDoor[0], /^1\. \d\d:\d\d:\d\d Uhr\s+TOP 1 Eröffnung\s+Nicht beschlussfähig/);
    assert.match(atDoor[1], /^2\. \d\d:\d\d:\d\d Uhr\s+TOP 5 Satzungsänderung\s+Beschlussfähig/);
    assert.deepEqual(figuresOf(atDoor), [
      "1 anwesend · 2 erforderlich · Vollstimmrecht 1",
      "2 anwesend · 2 erforderlich · Vollstimmrecht 2",
    ]);
    // the door's findings carry figures only
    const doorText = await doorFindings.innerText();
    assert.ok(!/Engel|Brandt/.test(doorText), doorText);
    await screenshot(door.page, "door-quorum-findings");
    assert.deepEqual(door.problems, []);

    const office = await windows.open();
    const dialog = await openDialog(office.page, user);
    await dialog.getByTestId("finding").nth(1).waitFor();
    await recordFinding(dialog, null);
    await dialog.getByTestId("finding").nth(2).waitFor();
    const inDialog = await findingTexts(dialog);
    assert.match(inDialog[2], /^3\. \d\d:\d\d:\d\d Uhr\s+ohne Anlass\s+Beschlussfähig/);
    assert.deepEqual(figuresOf(inDialog), [
      ...figuresOf(atDoor),
      "2 anwesend · 2 erforderlich · Vollstimmrecht 2",
    ]);

    const second = dialog.getByTestId("finding").nth(1);
    await second.getByRole("button", { name: "📝 Anmerkung hinzufügen" }).click();
    await second.getByLabel("Anmerkung").fill("Antrag mit 2 Stimmen angenommen");
    await second.getByRole("button", { name: "Anmerkung speichern" }).click();
    await second.getByText("Anmerkung: Antrag mit 2 Stimmen angenommen").waitFor();
    await screenshot(office.page, "event-dialog-quorum-findings");
    const stored = await sqlJson(
      `select json_agg(json_build_object('label', label, 'present', present, 'annotation', annotation)
         order by found_at) from public.quorum_findings where event_id = :'id'`,
      { id: event.id },
    );
    assert.deepEqual(stored, [
      { label: "TOP 1 Eröffnung", present: 1, annotation: null },
      {
        label: "TOP 5 Satzungsänderung",
        present: 2,
        annotation: "Antrag mit 2 Stimmen angenommen",
      },
      { label: null, present: 2, annotation: null },
    ]);

    // a meeting finished elsewhere meanwhile: the refusal reads in German, the label stays
    await sqlJson(
      `update public.events set status = 'finished', is_active = false, finished_at = now()
        where id = :'id' returning to_json(id)`,
      { id: event.id },
    );
    await dialog.getByRole("button", { name: "⚖️ Beschlussfähigkeit feststellen" }).click();
    await dialog.getByLabel("Anlass (optional)").fill("TOP 9 Verschiedenes");
    await dialog.getByRole("button", { name: "Jetzt feststellen" }).click();
    await dialog
      .getByRole("alert")
      .filter({ hasText: "Die Veranstaltung läuft nicht mehr." })
      .waitFor();
    assert.equal(await dialog.getByLabel("Anlass (optional)").inputValue(), "TOP 9 Verschiedenes");
    assert.equal(await dialog.getByTestId("finding").count(), 3);
    assert.deepEqual(office.problems, []);
  });

  it("tells who was present at a chosen time", async () => {
    const firstIn = await firstArrival(event.id);
    const { page, problems } = await windows.open();
    const dialog = await openDialog(page, user);
    const time = dialog.getByLabel("Zeitpunkt", { exact: true });
    const answer = dialog.getByTestId("presence-answer");

    await time.fill(berlinField(new Date(firstIn.getTime() - 60_000)));
    await dialog.getByRole("button", { name: "Anzeigen" }).click();
    await answer.getByText("Zu diesem Zeitpunkt war niemand anwesend.").waitFor();
    assert.equal(await answer.getByTestId("presence-present").innerText(), "0");

    // the next full second after the first check-in, before the second one
    await time.fill(berlinField(new Date(Math.ceil(firstIn.getTime() / 1000) * 1000)));
    await dialog.getByRole("button", { name: "Anzeigen" }).click();
    await answer.getByTestId("present-member").first().waitFor();
    assert.equal(await answer.getByTestId("presence-present").innerText(), "1");
    const rows = await answer.getByTestId("present-member").allInnerTexts();
    assert.equal(rows.length, 1);
    assert.match(rows[0], /^1005\s+Engel, Eva\s+–\s+1\s+\d\d:\d\d:\d\d Uhr$/);
    await screenshot(page, "event-dialog-presence-at-time");
    assert.deepEqual(problems, []);
  });
});
