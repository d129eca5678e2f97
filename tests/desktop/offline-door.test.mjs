// The door without its server, in the real window with the virtual card: the backend stops,
// five cards and one manual toggle go into the door's journal, the program is killed and
// started again with the journal kept, the backend comes back, and the next door session
// sends the journal: six movements in the ledger at the door's times, in order, marked as
// sent later, with the right figures. Sending the same journal again changes nothing.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import {
  mkdirSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  realpathSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { WebDriverSession } from "./webdriver.mjs";
import { openDoor } from "./door-entry.mjs";
import { cardControl } from "./virtual-card.mjs";

const run = promisify(execFile);
const artifacts = join(process.env.TESSARO_ARTIFACTS ?? "/tmp", "desktop");
const root = process.env.TESSARO_ROOT;
const backendDir = join(process.env.TESSARO_DESKTOP_WORK ?? "/nonexistent", "backend");
const journalDir = join(process.env.XDG_DATA_HOME ?? "", "com.veska.tessaro", "door-journal");
const underCi = !["", "0", "false"].includes((process.env.CI ?? "").toLowerCase());
const demoMissing = !process.env.TESSARO_DEMO_CHECKIN_ID;
const needsDemo = { skip: demoMissing && !underCi && "no demo event" };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let session;

const backend = (...args) => run("bash", [join(root, "backend/local-backend.sh"), ...args]);
const port = () => new URL(process.env.BACKEND_URL).port;

async function sql(query) {
  const { stdout } = await run(join(root, "backend/cluster/tessaro-cluster"), [
    "psql",
    process.env.DB_DIR,
    "-X",
    "-t",
    "-A",
    "-F",
    "|",
    "-c",
    query,
  ]);
  return stdout.trim();
}

const shot = async (name) => {
  const png = await session.cmd("GET", "screenshot");
  writeFileSync(join(artifacts, name), Buffer.from(png, "base64"));
};

const textOf = (testId) =>
  session.run(`return document.querySelector('[data-testid="${testId}"]')?.innerText ?? ''`);

const openDemoDoor = () =>
  openDoor(session, {
    id: process.env.TESSARO_DEMO_CHECKIN_ID,
    pin: process.env.TESSARO_DEMO_CHECKIN_PIN,
  });

// Lays the card and waits for the banner it brings (another text than the last one shown).
async function layCard(number, previous) {
  await cardControl(`number ${number}`);
  await cardControl("place");
  const banner = await session.waitFor(
    `const t = document.querySelector('[data-testid="card-banner"]')?.innerText ?? '';
     return t !== '' && t !== ${JSON.stringify(previous)} ? t : false;`,
    `the banner of card ${number}`,
  );
  await cardControl("remove");
  // the reader must see the card gone before the next one counts as laid anew
  await sleep(1200);
  return banner;
}

// The program under test is the one process running this build's binary with this run's
// virtual card; it is killed by its id, as a power cut would end it.
function programPid() {
  const binary = realpathSync(process.env.TESSARO_BIN);
  const mark = `TESSARO_VIRTUAL_CARD_CONTROL=${process.env.TESSARO_VIRTUAL_CARD_CONTROL}`;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) !== binary) continue;
      if (!readFileSync(`/proc/${entry}/environ`, "utf8").split("\0").includes(mark)) continue;
      return Number(entry);
    } catch {
      // a process that ended meanwhile, or one of another user
    }
  }
  return null;
}

before(async () => {
  mkdirSync(artifacts, { recursive: true });
  await cardControl("remove");
  session = await WebDriverSession.startProgram();
  await session.waitFor(`return document.readyState === 'complete'`, "the UI");
});

after(async () => {
  await session?.close();
  // the backend runs again for whatever comes after, even when the test failed midway
  await backend("up", backendDir, "--port", port()).catch(() => {});
});

test(
  "the door keeps checking in without its server and sends its journal once, in order",
  needsDemo,
  async () => {
    assert.ok(!demoMissing, "the demo event's codes are missing: the demo seed failed");
    await openDemoDoor();
    const eventId = JSON.parse(
      await session.run(`return sessionStorage.getItem('checkin_access')`),
    ).eventId;
    const presentBefore = Number(await textOf("figure-present"));

    await backend("down", backendDir);
    const cards = ["1011", "1012", "1013", "1014", "1015"];
    let banner = "";
    for (const number of cards) {
      banner = await layCard(number, banner);
      assert.match(banner, /^✅ Eingecheckt \(offline\): /, `card ${number}`);
    }
    // the sixth by hand, from the list
    await session.click(`//button[@data-testid="member-row"][.//span[contains(., "#1016")]]`);
    await session.click(`//button[contains(., "Manuell einchecken")]`);
    await session.waitFor(
      `return (document.querySelector('[data-testid="manual-strip"]')?.innerText ?? '').startsWith('✅ Eingecheckt (offline)')`,
      "the manual check-in offline",
    );
    assert.match(
      await textOf("offline-strip"),
      /^Offline – Buchungen werden gespeichert .*\(6 wartend\)$/,
    );
    assert.equal(Number(await textOf("figure-present")), presentBefore + 6);
    assert.equal(await textOf("figures-offline"), "Stand offline");
    await shot("offline-door.png");

    // A power cut: the program ends at once; the journal is on the disk.
    const pid = programPid();
    assert.ok(pid, "the program's process is found");
    process.kill(pid, "SIGKILL");
    await session.close();
    const journalFile = join(journalDir, `${eventId}.jsonl`);
    const lines = readFileSync(journalFile, "utf8")
      .trim()
      .split("\n")
      .map((l) => JSON.parse(l));
    assert.deepEqual(
      lines.map((l) => [l.member_number, l.direction, l.source]),
      [...cards.map((n) => [n, "in", "card"]), ["1016", "in", "hand"]],
      "the journal keeps all six, in order",
    );

    await backend("up", backendDir, "--port", port());
    session = await WebDriverSession.startProgram();
    await session.waitFor(`return document.readyState === 'complete'`, "the UI again");
    await openDemoDoor();
    await session.waitFor(
      `return (document.querySelector('[data-testid="left-behind"]')?.innerText ?? '').includes('6 Buchungen dieses Einlasses von vorhin')`,
      "the offer to send what the last session left",
    );
    await shot("offline-door-left-behind.png");
    await session.click(`//button[contains(., "Jetzt übertragen")]`);
    await session.waitFor(
      `return !document.querySelector('[data-testid="left-behind"]') && !document.querySelector('[data-testid="offline-strip"]')`,
      "the journal sent",
    );
    await session.waitFor(
      `return document.querySelector('[data-testid="figure-present"]')?.innerText === '${presentBefore + 6}'`,
      "the figures from the server",
    );

    const ledger = await sql(
      `select member_number, direction, source, effect, sent_at is not null
       from checkin_ledger where event_id = '${eventId}' and movement_id is not null order by at, id`,
    );
    assert.deepEqual(
      ledger.split("\n"),
      [...cards.map((n) => `${n}|in|card|applied|t`), "1016|in|hand|applied|t"],
      "the ledger holds the six in the door's order, marked as sent later",
    );
    const times = await sql(
      `select string_agg(to_char(at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'), ' ' order by at, id)
       from checkin_ledger where event_id = '${eventId}' and movement_id is not null`,
    );
    assert.deepEqual(
      times.split(" "),
      lines.map((l) => l.at),
      "at the door's times",
    );
    assert.equal(readdirSync(journalDir).filter((f) => f.endsWith(".jsonl")).length, 0);

    // The same journal once more, as a door would that never heard the first answer.
    const access = JSON.parse(await session.run(`return sessionStorage.getItem('checkin_access')`));
    const again = await fetch(`${process.env.BACKEND_URL}/rest/v1/rpc/sync_door_movements`, {
      method: "POST",
      headers: {
        apikey: process.env.PUBLISHABLE_KEY,
        "content-type": "application/json",
        "x-checkin-key": access.doorKey,
      },
      body: JSON.stringify({ p_event_id: eventId, p_movements: lines }),
    }).then((r) => r.json());
    assert.deepEqual(
      again.results.map((r) => r.status),
      Array(6).fill("duplicate"),
    );
    assert.equal(
      await sql(
        `select count(*) from checkin_ledger where event_id = '${eventId}' and movement_id is not null`,
      ),
      "6",
      "sending twice changes nothing",
    );
    await shot("offline-door-sent.png");
  },
);

test(
  "an open door sends by itself once its server answers again, and reloads its lists",
  needsDemo,
  async () => {
    assert.ok(!demoMissing, "the demo event's codes are missing: the demo seed failed");
    const url = await session.cmd("GET", "url");
    assert.match(url, /\/checkin\/session\//, "the door of the first test is open");
    const eventId = JSON.parse(
      await session.run(`return sessionStorage.getItem('checkin_access')`),
    ).eventId;
    const present = Number(await textOf("figure-present"));

    await backend("down", backendDir);
    const banner = await layCard("1017", await textOf("card-banner"));
    assert.match(banner, /^✅ Eingecheckt \(offline\): /);
    assert.match(await textOf("offline-strip"), /\(1 wartend\)$/);

    await backend("up", backendDir, "--port", port());
    // the door's next reload finds the server and sends the journal
    await session.waitFor(
      `return !document.querySelector('[data-testid="offline-strip"]') && !document.querySelector('[data-testid="figures-offline"]')`,
      "the journal sent by itself",
      40_000,
    );
    // The lists load again after the journal left; until then the door shows its last ones.
    await session.waitFor(
      `return document.querySelector('[data-testid="figure-present"]')?.innerText.trim() === '${present + 1}'`,
      "the reloaded lists",
      20_000,
    );
    assert.equal(Number(await textOf("figure-present")), present + 1);
    assert.equal(
      await sql(
        `select direction || '|' || effect from checkin_ledger
         where event_id = '${eventId}' and member_number = '1017' and movement_id is not null`,
      ),
      "in|applied",
    );
  },
);
