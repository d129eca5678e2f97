// The attendance list of a finished meeting, exported in the real window,
// lands in the user's download folder under the export's file name.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { WebDriverSession } from "./webdriver.mjs";

const downloads = join(process.env.HOME, "Downloads");
const EVENT_NAME = "Herbstversammlung Übersee";
let session;

function psql(sql) {
  const cluster = join(process.env.TESSARO_ROOT, "backend/cluster/tessaro-cluster");
  const db = join(process.env.TESSARO_DESKTOP_WORK, "backend/db");
  return execFileSync(cluster, ["psql", db, "-v", "ON_ERROR_STOP=1", "-qAt", "-c", sql], {
    encoding: "utf8",
  });
}

before(async () => {
  const org = process.env.TESSARO_DEMO_ORGANIZATION_ID;
  psql(`insert into public.events (organization_id, name, event_date, status, member_count, quorum_percentage,
          event_code, board_id, board_pin, checkin_id, checkin_pin, finished_at)
        values ('${org}', '${EVENT_NAME}', '2026-11-05 19:30', 'finished', 40, 50,
          'EXP001', 'EXP002', 'EX03', 'EXP004', 'EX05', now())`);
  session = await WebDriverSession.startProgram();
  await session.waitFor(`return document.readyState === 'complete'`, "the UI");
});

after(async () => {
  await session?.close();
});

test("the CSV export of a finished meeting is saved into the download folder", async () => {
  await session.run(`location.href = '/login'; return true;`);
  await session.waitFor(`return !!document.querySelector('#login-email')`, "the sign-in screen");
  await session.type("#login-email", process.env.TESSARO_DEMO_EMAIL);
  await session.type("#login-password", process.env.TESSARO_DEMO_PASSWORD);
  await session.click(".login-form__submit");
  await session.waitFor(`return location.pathname === '/dashboard'`, "the office");

  await session.run(
    `history.pushState(null, '', '/events'); dispatchEvent(new PopStateEvent('popstate')); return true;`,
  );
  await session.waitFor(
    `return document.body.innerText.includes(${JSON.stringify(EVENT_NAME)})`,
    "the finished meeting",
  );
  const card = `//*[contains(@class,'event-card')][.//*[contains(normalize-space(), ${JSON.stringify(EVENT_NAME)})]]`;
  await session.click(`${card}//button[contains(normalize-space(), 'Export')]`);
  await session.click(
    `//button[@role='menuitem'][contains(normalize-space(), 'CSV herunterladen')]`,
  );

  const expected = "Tessaro_Herbstversammlung__bersee_2026-11-05.csv";
  let files = [];
  for (let i = 0; i < 50 && !files.includes(expected); i++) {
    await new Promise((r) => setTimeout(r, 200));
    try {
      files = readdirSync(downloads);
    } catch {}
  }
  assert.ok(files.includes(expected), `expected ${expected} among ${files.join(", ")}`);
  const csv = readFileSync(join(downloads, expected), "utf8");
  assert.ok(csv.startsWith(`\uFEFF"Tessaro Export – ${EVENT_NAME}"`), csv.slice(0, 80));
  assert.ok(!csv.endsWith("\n"));
});
