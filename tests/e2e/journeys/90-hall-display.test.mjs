import assert from "node:assert/strict";
import { before, describe, it } from "node:test";
import { createOfficeUser } from "../lib/backend.mjs";
import { screenshot } from "../lib/browser.mjs";
import { environment } from "../lib/environment.mjs";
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
// one refresh of the display, and the time a request may take
const ONE_REFRESH = 5000 + 3000;

async function openBoard(page, { boardId, boardPin }) {
  await page.goto("/");
  await page.getByRole("button", { name: "📽️ Saalanzeige" }).click();
  await page.getByLabel("Anzeige-ID").fill(boardId);
  await page.getByLabel("Anzeige-PIN").fill(boardPin);
  await page.getByRole("button", { name: "Anzeige starten" }).click();
}

describe("hall display", { skip }, () => {
  let event;
  let board;
  let memberNames;
  before(async () => {
    const user = await createOfficeUser(environment.dataDir);
    const org = await organizationIdOf(user.email);
    event = await addEvent(org, {
      name: "Mitgliederversammlung",
      status: "running",
      memberCount: 4,
    });
    board = await sqlJson(
      `select json_build_object('boardId', board_id, 'boardPin', board_pin) from public.events where id = :'id'`,
      { id: event.id },
    );
    memberNames = await sqlJson(
      `select json_agg(first_name || ' ' || last_name) from public.members where organization_id = :'org'`,
      { org },
    );
  });

  it("follows the door within one refresh and shows figures only", async () => {
    const { page, problems } = await windows.open();
    await openBoard(page, board);
    await page.getByRole("heading", { name: "Mitgliederversammlung" }).waitFor();
    assert.equal(await page.getByTestId("board-present").innerText(), "0");
    assert.equal(await page.getByTestId("board-required").innerText(), "2");
    assert.equal(await page.getByTestId("board-state").innerText(), "Nicht beschlussfähig");

    await kioskToggle(event.codes, event.id, "1005");
    await kioskToggle(event.codes, event.id, "1002");
    await page
      .getByTestId("board-present")
      .filter({ hasText: /^2$/ })
      .waitFor({ timeout: ONE_REFRESH });
    assert.equal(await page.getByTestId("board-state").innerText(), "Beschlussfähig");

    await kioskRecordFinding(event.codes, event.id, "TOP 5 Satzungsänderung");
    await page
      .getByText(
        /Letzte Feststellung \d\d:\d\d Uhr · TOP 5 Satzungsänderung · 2 anwesend, 2 erforderlich · beschlussfähig/,
      )
      .waitFor({ timeout: ONE_REFRESH });
    await screenshot(page, "hall-display");

    const text = await page.locator("body").innerText();
    for (const name of memberNames)
      assert.ok(!text.includes(name), `no name on the display: ${name}`);
    assert.deepEqual(problems, []);
  });

  it("refuses wrong codes and says when the meeting has ended", async () => {
    const { page } = await windows.open();
    await openBoard(page, { boardId: board.boardId, boardPin: "XXXX" });
    await page
      .getByRole("alert")
      .filter({ hasText: "Ungültige ID oder PIN, oder keine laufende Veranstaltung." })
      .waitFor();

    await page.getByLabel("Anzeige-PIN").fill(board.boardPin);
    await page.getByRole("button", { name: "Anzeige starten" }).click();
    await page.getByTestId("board-present").waitFor();
    await sqlJson(
      `update public.events set status = 'finished', is_active = false, finished_at = now()
        where id = :'id' returning to_json(id)`,
      { id: event.id },
    );
    await page.getByText("Die Veranstaltung läuft nicht mehr.").waitFor({ timeout: ONE_REFRESH });
    await page.getByRole("button", { name: "Beenden" }).click();
    await page.getByLabel("Anzeige-ID").waitFor();
  });
});
