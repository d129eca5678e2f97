// The real host in a real window: window properties, the UI under the app
// scheme, the bridge, downloads and storage that outlives a restart.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { WebDriverSession } from "./webdriver.mjs";

const downloads = join(process.env.HOME, "Downloads");
const artifacts = join(process.env.TESSARO_ARTIFACTS ?? "/tmp", "desktop");
let session;

// Answers come back as JSON text so that key order survives the trip.
const invoke = async (name, args) =>
  JSON.parse(
    await session.run(
      `try { return JSON.stringify({ answer: await window.__TESSARO_HOST__.invoke(args[0], args[1]) }); }
       catch (e) { return JSON.stringify({ rejected: e }); }`,
      name,
      args,
    ),
  );

before(async () => {
  mkdirSync(artifacts, { recursive: true });
  session = await WebDriverSession.startProgram();
  await session.waitFor(
    `return document.readyState === 'complete' && document.body.innerText.trim().length > 0`,
    "the UI",
  );
});

after(async () => {
  await session?.close();
});

test("the main window has its title and sizes", () => {
  const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
  const line = tree.split("\n").find((l) => l.includes('"Tessaro – Mitgliederverwaltung"'));
  assert.ok(line, 'window titled "Tessaro – Mitgliederverwaltung"');
  assert.match(line, /\b1280x800\+/);
  const id = line.trim().split(/\s+/)[0];
  const hints = execFileSync("xprop", ["-id", id, "WM_NORMAL_HINTS"], { encoding: "utf8" });
  assert.match(hints, /minimum size: 800 by 600/);
});

test("the UI is served from the app scheme, with client routes falling back to the entry document", async () => {
  assert.match(await session.cmd("GET", "url"), /^tessaro:\/\/app\//);
  assert.equal(await session.cmd("GET", "title"), "Tessaro");
  const png = await session.cmd("GET", "screenshot");
  writeFileSync(join(artifacts, "start.png"), Buffer.from(png, "base64"));

  await session.cmd("POST", "url", { url: "tessaro://app/members/pending" });
  await session.waitFor(`return document.readyState === 'complete'`, "reload on a client route");
  assert.equal(await session.run(`return document.documentElement.lang`), "de");
  assert.equal(
    await session.run(`return !!document.querySelector('script[type=module], script[src]')`),
    true,
  );
});

const CARD_RESULT_KEYS = ["success", "message", "failure", "memberNumber", "chipUid"];

test("the bridge answers commands and refuses malformed calls", async () => {
  const reader = await invoke("nfc_check_reader", {});
  assert.deepEqual(Object.keys(reader.answer), CARD_RESULT_KEYS);
  assert.equal(typeof reader.answer.message, "string");

  assert.deepEqual(await invoke("nfc_write", { memberNumber: "" }), {
    answer: {
      success: false,
      message: "Mitgliedsnummer ist leer.",
      failure: "invalid_member_number",
      memberNumber: null,
      chipUid: null,
    },
  });
  assert.match((await invoke("nfc_write", {})).rejected, /memberNumber/);
  assert.match((await invoke("nfc_write", { memberNumber: 7 })).rejected, /memberNumber/);
  assert.deepEqual(await invoke("stop_nfc_listener", {}), { answer: null });

  // Answers travel as data: a command name carrying script must come back as text, not run.
  const sneaky = `x'); window.__ran = 1; ('`;
  assert.equal((await invoke(sneaky, {})).rejected, `Unbekannter Befehl: ${sneaky}`);
  assert.equal(await session.run(`return window.__ran === undefined`), true);
});

test("the window may reach the backend of its connection setting and no other", async () => {
  const backend = process.env.BACKEND_URL;
  assert.deepEqual(await session.run(`return window.__TESSARO_CONNECTION__`), {
    mode: "remote",
    url: backend,
    key: process.env.PUBLISHABLE_KEY,
  });
  const blocked = (url) =>
    session.run(
      `let violated = false;
       const seen = () => { violated = true; };
       document.addEventListener('securitypolicyviolation', seen);
       try { await fetch(args[0]); } catch {}
       await new Promise((r) => setTimeout(r, 100));
       document.removeEventListener('securitypolicyviolation', seen);
       return violated;`,
      url,
    );
  assert.equal(await blocked(`${backend}/rest/v1/`), false);
  assert.equal(await blocked("http://127.0.0.1:9/elsewhere"), true);
  assert.equal(await blocked("https://example.org/"), true);
});

test("listen answers an unsubscribe function", async () => {
  const kind = await session.run(
    `const off = await window.__TESSARO_HOST__.listen('nfc-card-read', () => {}); const t = typeof off; await off(); return t;`,
  );
  assert.equal(kind, "function");
});

test("the window shows only the app: foreign addresses neither replace it nor reach the bridge", async () => {
  await session.run(`window.__stillHere = true; return true;`);
  for (const url of [
    "data:text/html,<title>fremd</title>",
    "file:///etc/hostname",
    "tessaro://other/index.html",
  ]) {
    await session.run(`location.href = args[0]; return true;`, url);
    // A navigation that went through would have replaced this document by now.
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(await session.run(`return window.__stillHere === true`), true, url);
    assert.match(await session.cmd("GET", "url"), /^tessaro:\/\/app\//, url);
  }

  // A page outside the app scheme gets no answers from the host.
  await session.cmd("POST", "url", { url: "about:blank" });
  const onBlank = await session.run(`
    const host = window.__TESSARO_HOST__;
    if (!host) return "no bridge";
    const answer = host.invoke("nfc_check_reader", {}).then(() => "answered", () => "refused");
    return Promise.race([answer, new Promise((r) => setTimeout(() => r("silent"), 2000))]);`);
  assert.ok(["no bridge", "silent"].includes(onBlank), onBlank);

  await session.cmd("POST", "url", { url: "tessaro://app/index.html" });
  await session.waitFor(`return document.readyState === 'complete'`, "the app again");
  assert.deepEqual(Object.keys((await invoke("nfc_check_reader", {})).answer), CARD_RESULT_KEYS);
});

test("a download lands in the download folder under a plain, unused name", async () => {
  const save = () =>
    session.run(`
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob(['\\uFEFFName;Status'], { type: 'text/csv' }));
      a.download = '../Anwesenheit März.csv';
      document.body.appendChild(a); a.click(); a.remove();
      return true;`);
  await save();
  await waitForFiles(1);
  await save();
  const files = await waitForFiles(2);
  assert.deepEqual(files.sort(), ["Anwesenheit März (1).csv", "Anwesenheit März.csv"]);
  assert.equal(readFileSync(join(downloads, "Anwesenheit März.csv"), "utf8"), "\uFEFFName;Status");
});

test("local storage survives a restart of the program", async () => {
  await session.run(
    `localStorage.setItem('tessaro-smoke', 'bleibt'); sessionStorage.setItem('s', '1'); return true;`,
  );
  assert.equal(await session.run(`return sessionStorage.getItem('s')`), "1");
  await session.close();
  session = await WebDriverSession.startProgram();
  await session.waitFor(`return document.readyState === 'complete'`, "the UI after restart");
  assert.equal(await session.run(`return localStorage.getItem('tessaro-smoke')`), "bleibt");
});

async function waitForFiles(count) {
  for (let i = 0; i < 50; i++) {
    const files = safeList(downloads).filter(
      (f) => f.startsWith("Anwesenheit") && !f.endsWith(".wkdownload"),
    );
    if (files.length >= count) return files;
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`expected ${count} downloads, found ${safeList(downloads).join(", ")}`);
}

function safeList(dir) {
  try {
    return readdirSync(dir);
  } catch {
    return [];
  }
}
