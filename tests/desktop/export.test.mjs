// The attendance list of a finished meeting, exported in the real window, lands in the
// user's download folder under the export's file name, and the screen says where; when the
// folder cannot take it, the screen says that in German.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { signInInWindow } from "./office-window.mjs";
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

const card = `//*[contains(@class,'event-card')][.//*[contains(normalize-space(), ${JSON.stringify(EVENT_NAME)})]]`;
const expected = "Tessaro_Herbstversammlung__bersee_2026-11-05.csv";

async function exportCsv() {
  await session.click(`${card}//button[contains(normalize-space(), 'Export')]`);
  await session.click(
    `//button[@role='menuitem'][contains(normalize-space(), 'CSV herunterladen')]`,
  );
}

const noticeText = () =>
  session.run(
    `const notice = document.querySelector('.export-control__notice');
     return notice ? notice.textContent : null;`,
  );

test("the CSV export of a finished meeting is saved into the download folder", async () => {
  await signInInWindow(session);

  await session.run(
    `history.pushState(null, '', '/events'); dispatchEvent(new PopStateEvent('popstate')); return true;`,
  );
  await session.waitFor(
    `return document.body.innerText.includes(${JSON.stringify(EVENT_NAME)})`,
    "the finished meeting",
  );
  await exportCsv();

  await session.waitFor(
    `return document.querySelector('.export-control__notice--saved') !== null`,
    "the saved notice",
  );
  assert.equal(await noticeText(), `✅ Gespeichert unter Downloads/${expected}`);
  const files = readdirSync(downloads);
  assert.ok(files.includes(expected), `expected ${expected} among ${files.join(", ")}`);
  const csv = readFileSync(join(downloads, expected), "utf8");
  assert.ok(csv.startsWith(`\uFEFF"Tessaro Export – ${EVENT_NAME}"`), csv.slice(0, 80));
  assert.ok(!csv.endsWith("\n"));

  // A second export keeps the first file and names the new one as saved.
  await exportCsv();
  const second = "Tessaro_Herbstversammlung__bersee_2026-11-05 (1).csv";
  await session.waitFor(
    `return document.querySelector('.export-control__notice')?.textContent?.includes(${JSON.stringify(second)})`,
    "the second file's notice",
  );
  assert.ok(readdirSync(downloads).includes(second));
});

test("a download folder that cannot take the file is reported in German", async () => {
  // Where the folder should be there is a plain file: nothing can be saved into it.
  const kept = `${downloads}.kept`;
  renameSync(downloads, kept);
  writeFileSync(downloads, "kein Ordner");
  try {
    await exportCsv();
    await session.waitFor(
      `return document.querySelector('.export-control__notice--failed') !== null`,
      "the failure notice",
    );
    assert.equal(
      await noticeText(),
      "⚠️ Die Datei konnte nicht im Ordner Downloads gespeichert werden. Bitte prüfe, ob der Ordner beschreibbar ist.",
    );
  } finally {
    rmSync(downloads, { force: true });
    renameSync(kept, downloads);
  }
  mkdirSync(downloads, { recursive: true });
});
