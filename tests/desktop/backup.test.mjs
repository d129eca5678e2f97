// Backups of the program's own register in the real window: a backup written from the
// settings brings a deleted member back, a corrupt file is refused with its reason and changes
// nothing, and closing the last window leaves the day's automatic backup in the data folder.
// The native file dialogs cannot be driven through WebDriver: the program's test-only
// TESSARO_TEST_DIALOG_CHOICE_FILE names a file whose line is the path "chosen" in them. The
// last test starts the program without it and answers the real dialogs from the keyboard.
// As root the program runs as a plain user, as on a desktop.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { join } from "node:path";
import { answerDialog, cancelDialog } from "./file-dialog.mjs";
import { signInInWindow } from "./office-window.mjs";
import { freePort, plainUser, readEnvFile, until } from "./plain-user.mjs";

const root = process.env.TESSARO_ROOT;
// Short, like a real home: the cluster keeps its socket below it.
const home = mkdtempSync("/tmp/tessaro-backup-");
const dataDir = join(home, ".local/share/com.veska.tessaro");
const backendDir = join(dataDir, "backend");
const chosenFolder = join(home, "Sicherungen");
const choiceFile = join(home, "dialog-choice");
const desktop = plainUser(home, {
  TESSARO_BUILD: process.env.TESSARO_BUILD,
  TESSARO_TEST_DIALOG_CHOICE_FILE: choiceFile,
});
// The same user and home, meeting the system's own dialogs.
const withDialogs = plainUser(home, { TESSARO_BUILD: process.env.TESSARO_BUILD });
const runToEnd = (program, args) => desktop.runToEnd(program, args);
const writeAsUser = (path, content, mode) => desktop.write(path, content, mode);
let session;

const choose = (path) => writeAsUser(choiceFile, `${path}\n`, 0o644);

const sql = (text) =>
  runToEnd(join(root, "backend/cluster/tessaro-cluster"), [
    "psql",
    join(backendDir, "db"),
    "-v",
    "ON_ERROR_STOP=1",
    "-qAt",
    "-c",
    text,
  ]).trim();

const register = () =>
  sql(
    "select string_agg(member_number || ' ' || last_name, ',' order by member_number) from public.members",
  );

const backendEnv = () => readEnvFile(join(backendDir, "backend.env"));

const button = (label) => `//button[normalize-space()=${JSON.stringify(label)}]`;
const pageText = () => session.run(`return document.body.innerText`);

async function openSettings() {
  await session.run(
    `history.pushState(null, '', '/settings'); dispatchEvent(new PopStateEvent('popstate')); return true;`,
  );
  await session.waitFor(
    `return document.body.innerText.includes('Sicherung erstellen') &&
       /Letzte Sicherung|Noch keine Sicherung/.test(document.body.innerText)`,
    "the backups in the settings",
  );
}

/** The program in its window, once it has its own backend's connection. */
async function startOnOwnBackend(user = desktop) {
  session = await user.startProgram();
  await session.waitFor(
    `return !!window.__TESSARO_CONNECTION__ && window.__TESSARO_CONNECTION__.url !== ''`,
    "the program on its own backend",
    60000,
  );
}

before(async () => {
  mkdirSync(chosenFolder, { recursive: true });
  desktop.prepare(chosenFolder);
  // The program's own backend, made beforehand with the demo organization so the test can
  // sign in; the program finds it running in its data folder and uses it.
  const demo = runToEnd(join(root, "backend/local-backend.sh"), [
    "up",
    backendDir,
    "--port",
    String(await freePort()),
    "--seed-demo",
    "--ephemeral",
  ]);
  const account = Object.fromEntries(
    demo
      .split("\n")
      .filter((line) => line.startsWith("TESSARO_DEMO_"))
      .map((line) => [line.slice(0, line.indexOf("=")), line.slice(line.indexOf("=") + 1)]),
  );
  await startOnOwnBackend();
  await signInInWindow(session, {
    account: { email: account.TESSARO_DEMO_EMAIL, password: account.TESSARO_DEMO_PASSWORD },
  });
  await openSettings();
});

after(async () => {
  await session?.close();
  await desktop.stopAll(2000);
  await withDialogs.stopAll(2000);
  // Whatever went wrong above, no backend outlives the test.
  if (existsSync(join(backendDir, "backend.env")))
    runToEnd(join(root, "backend/local-backend.sh"), ["down", backendDir]);
  rmSync(home, { recursive: true, force: true });
});

test("a backup from the settings brings a deleted member back", async () => {
  const before = register();
  choose(chosenFolder);
  await session.click(button("Sicherung erstellen"));
  await session.waitFor(
    `return document.body.innerText.includes('Sicherung gespeichert:')`,
    "the saved backup",
    60000,
  );
  const [backup] = readdirSync(chosenFolder).filter((name) =>
    /^Tessaro-Sicherung_\d{4}-\d{2}-\d{2}_\d{4}\.dump$/.test(name),
  );
  assert.ok(backup, `a backup named by its time among ${readdirSync(chosenFolder).join(", ")}`);
  assert.equal(statSync(join(chosenFolder, backup)).mode & 0o777, 0o600);
  assert.match(
    await pageText(),
    new RegExp(`Letzte Sicherung: .*\\(${backup.replace(".", "\\.")}\\)`),
  );

  const lost = sql("select member_number from public.members order by last_name limit 1");
  sql(`delete from public.members where member_number = '${lost}'`);
  assert.notEqual(register(), before);

  choose(join(chosenFolder, backup));
  await session.click(button("Sicherung wiederherstellen"));
  await session.waitFor(
    `return document.querySelector('[role=dialog]')?.innerText.includes('Sicherung wiederherstellen?')`,
    "the question before the restore",
    30000,
  );
  await session.run(`window.__beforeRestore = true; return true;`);
  await session.click(button("Ja, wiederherstellen"));
  await session.waitFor(
    `return /Sicherung wird|Lokale Datenbank wird/.test(
       document.querySelector('.backup-progress')?.innerText ?? '')`,
    "the restore's progress",
    60000,
  );
  // The success names where the replaced state is kept, then the window loads afresh.
  const keptText = await until(
    () =>
      session
        .run(
          `const m = /Der vorherige Stand liegt in (\\S+)\\./.exec(document.body.innerText);
           return m ? m[1] : false;`,
        )
        .catch(() => false),
    "where the previous state is kept",
    180000,
  );
  await until(
    () =>
      session
        .run(
          `return window.__beforeRestore === undefined &&
             document.body.innerText.includes('Sicherung erstellen')`,
        )
        .catch(() => false),
    "the settings on the restored register",
    180000,
  ).catch(async (error) => {
    const logs = ["db/restore.log", "gateway.log"].map((f) => join(backendDir, f));
    for (const log of logs.filter((f) => existsSync(f)))
      console.log(`--- ${log}\n${readFileSync(log, "utf8").slice(-3000)}`);
    console.log(`--- the window\n${await pageText().catch(() => "")}`);
    throw error;
  });
  assert.equal(register(), before, "the deleted member is back");
  assert.ok(
    keptText.startsWith(join(backendDir, "db/before-restore/")) &&
      existsSync(join(keptText, "pgdata/PG_VERSION")),
    `the old state is kept where the settings said: ${keptText}`,
  );
  const health = await session.run(
    `const r = await fetch(window.__TESSARO_CONNECTION__.url + '/auth/v1/health',
       { headers: { apikey: window.__TESSARO_CONNECTION__.key } });
     return r.status;`,
  );
  assert.equal(health, 200);
});

test("a corrupt backup is refused with its reason and changes nothing", async () => {
  await openSettings();
  const before = register();
  const { POSTGRES_PID, GATEWAY_PID } = backendEnv();
  const corrupt = join(chosenFolder, "kaputt.dump");
  writeAsUser(corrupt, randomBytes(4096));
  choose(corrupt);
  await session.click(button("Sicherung wiederherstellen"));
  await session.waitFor(
    `return [...document.querySelectorAll('[role=alert]')].some((a) =>
       a.innerText.includes('„kaputt.dump“ ist keine lesbare Sicherung (beschädigt oder in einem anderen Format).'))`,
    "the refusal",
    30000,
  );
  assert.equal(await session.run(`return document.querySelector('[role=dialog]')`), null);
  assert.equal(register(), before);
  assert.deepEqual(
    [backendEnv().POSTGRES_PID, backendEnv().GATEWAY_PID],
    [POSTGRES_PID, GATEWAY_PID],
    "the backend was not stopped",
  );
});

test("closing the last window writes the day's automatic backup, then stops the backend", async () => {
  const backups = join(dataDir, "backups");
  await session.cmd("DELETE", "window").catch(() => {});
  await until(() => !existsSync(join(backendDir, "backend.env")), "the backend to stop", 120000);
  const daily = readdirSync(backups).filter((name) =>
    /^tessaro-\d{4}-\d{2}-\d{2}\.dump$/.test(name),
  );
  assert.equal(daily.length, 1, `one automatic backup among ${readdirSync(backups).join(", ")}`);
  assert.equal(statSync(join(backups, daily[0])).mode & 0o777, 0o600);
  const record = JSON.parse(readFileSync(join(backups, "last.json"), "utf8"));
  assert.equal(record.last.file, join(backups, daily[0]));
  assert.equal(record.failure, null);
  execFileSync("pg_restore", ["--list", join(backups, daily[0])], { stdio: "ignore" });
});

test("a failed automatic backup is shown in the settings at the next start", async () => {
  const backups = join(dataDir, "backups");
  // Today's backup gone, so the next session's end owes one; the finished dump cannot take
  // its name (a folder with content stands in its place), as on a full or failing disk.
  for (const name of readdirSync(backups).filter((n) => n.endsWith(".dump")))
    rmSync(join(backups, name));
  // The program names its daily backups by the local date, as this process sees it.
  const today = new Intl.DateTimeFormat("en-CA").format(new Date());
  const blocked = join(backups, `tessaro-${today}.dump`);
  mkdirSync(blocked);
  writeFileSync(join(blocked, "im-weg"), "");

  const startSignedIn = async () => {
    await startOnOwnBackend();
    // The session is kept from the last start.
    await session.run(`location.href = '/dashboard'; return true;`);
    await session.waitFor(`return location.pathname === '/dashboard'`, "the office", 60000);
  };
  await startSignedIn();
  await session.cmd("DELETE", "window").catch(() => {});
  await until(() => !existsSync(join(backendDir, "backend.env")), "the backend to stop", 120000);
  const record = JSON.parse(readFileSync(join(backups, "last.json"), "utf8"));
  assert.match(record.failure?.message ?? "", /^Die automatische Sicherung ist fehlgeschlagen: /);

  await startSignedIn();
  await openSettings();
  const text = await pageText();
  assert.match(text, /Die automatische Sicherung ist fehlgeschlagen: .+ \(\d\d\.\d\d\.\d{4}/);
  assert.match(text, /Letzte Sicherung: /, "the last good backup is still named");
});

test("the system's dialogs choose where a backup goes and which one is restored; cancelling does nothing", async () => {
  const folderTitle = "Ordner für die Sicherung wählen";
  const fileTitle = "Sicherung zum Wiederherstellen wählen";
  const stick = join(home, "Stick");
  mkdirSync(stick);
  withDialogs.prepare(stick);
  await session.cmd("DELETE", "window").catch(() => {});
  await until(() => !existsSync(join(backendDir, "backend.env")), "the backend to stop", 120000);
  await startOnOwnBackend(withDialogs);
  await session.run(`location.href = '/dashboard'; return true;`);
  await session.waitFor(`return location.pathname === '/dashboard'`, "the office", 60000);
  await openSettings();
  const idle = () =>
    session.waitFor(
      `return !document.querySelector('.backup-progress') &&
         [...document.querySelectorAll('.backup-actions button')].every((b) => !b.disabled)`,
      "the backup buttons free again",
      30000,
    );
  // What the section says: cancelling a dialog must leave it as it was.
  const messages = () =>
    session.run(
      `return [...document.querySelectorAll('[role=alert], [role=status], [role=dialog]')]
         .map((e) => e.innerText).join(' | ')`,
    );
  const cancelled = async (label, title) => {
    const before = await messages();
    await session.click(button(label));
    await cancelDialog(title);
    await idle();
    assert.equal(await messages(), before);
  };

  await cancelled("Sicherung erstellen", folderTitle);
  assert.deepEqual(readdirSync(stick), [], "nothing written after cancelling");
  await cancelled("Sicherung wiederherstellen", fileTitle);

  await session.click(button("Sicherung erstellen"));
  await answerDialog(folderTitle, stick);
  await session.waitFor(
    `return document.body.innerText.includes('Sicherung gespeichert:')`,
    "the backup saved into the chosen folder",
    60000,
  );
  const [backup, ...others] = readdirSync(stick);
  assert.match(backup ?? "", /^Tessaro-Sicherung_\d{4}-\d{2}-\d{2}_\d{4}\.dump$/);
  assert.deepEqual(others, []);

  // The chosen file is checked and named in the question; the restore itself is the first test's.
  await session.click(button("Sicherung wiederherstellen"));
  await answerDialog(fileTitle, join(stick, backup));
  const question = await session.waitFor(
    `return document.querySelector('[role=dialog]')?.innerText ?? false`,
    "the question before the restore",
    30000,
  );
  assert.match(question, /Sicherung wiederherstellen\?/);
  assert.ok(question.includes(backup), question);
  await session.click(button("Abbrechen"));
  await idle();
  assert.equal(await session.run(`return document.querySelector('[role=dialog]')`), null);
});
