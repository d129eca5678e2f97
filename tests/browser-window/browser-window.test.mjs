// `tessaro --browser` in Debian's Chromium: the host serves the UI and the bridge on
// its loopback port and opens the app window; Playwright looks into that window over
// the browser's debugging port. Runs beside the real local backend, the virtual
// reader and card, and a virtual display (tests/desktop/with-real-window.sh).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { createHmac, randomBytes } from "node:crypto";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readdirSync,
  readFileSync,
  statSync,
  writeFileSync,
} from "node:fs";
import http from "node:http";
import net from "node:net";
import { userInfo } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { cardControl } from "../desktop/virtual-card.mjs";
import { signInAndExport } from "./export-in-window.mjs";

const { chromium } = createRequire(new URL("../e2e/package.json", import.meta.url))(
  "playwright-core",
);

const EVENT_NAME = "Frühjahrsversammlung im Browserfenster";
const downloads = join(process.env.HOME, "Downloads");

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const cdpPort = await freePort();
const appPort = Number(process.env.TESSARO_BROWSER_PORT);
const logs = join(process.env.TESSARO_ARTIFACTS ?? "/tmp", "browser-window");
mkdirSync(logs, { recursive: true });
// The host's and the browser's own messages, for when a test fails.
const hostLog = openSync(join(logs, "tessaro.log"), "a");
const dataDir = join(process.env.XDG_DATA_HOME, "com.veska.tessaro");
const launchFolder = join(dataDir, "browser-launch");
// Every browser start of the host, recorded by a wrapper as it happened.
const startsRecord = mkdtempSync(join(logs, "browser-starts-"));
const recordingBrowser = fileURLToPath(new URL("./recording-browser.sh", import.meta.url));

/** The host's browser starts: process number, arguments and "mode owner path" of the
 * launch page at that moment. */
function browserStarts() {
  return readdirSync(startsRecord)
    .filter((name) => name.endsWith(".args"))
    .map((name) => {
      const pid = Number(name.slice(0, -".args".length));
      const args = readFileSync(join(startsRecord, name), "utf8").split("\0").filter(Boolean);
      const launchRecord = join(startsRecord, `${pid}.launch`);
      const launch = existsSync(launchRecord) ? readFileSync(launchRecord, "utf8").trim() : null;
      return { pid, args, launch };
    });
}

function launchPageOf(args) {
  const app = args.find((a) => a.startsWith("--app="))?.slice("--app=".length) ?? "";
  return app.startsWith("file://") ? fileURLToPath(app) : null;
}

/** The processes whose command line, as `ps` shows it to every local user, holds `text`. */
function commandLinesHolding(text) {
  const holding = [];
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    let cmdline;
    try {
      cmdline = readFileSync(`/proc/${pid}/cmdline`, "utf8");
    } catch {
      continue;
    }
    if (cmdline.includes(text)) holding.push(`${pid}: ${cmdline.replaceAll("\0", " ")}`);
  }
  return holding;
}

function launchPagesLeft() {
  return readdirSync(launchFolder).filter((name) => name.startsWith("launch-"));
}

/** One start of `tessaro --browser`; resolves once it printed the app's address. */
function startHost() {
  const child = spawn(process.env.TESSARO_BIN, ["--browser"], {
    env: {
      ...process.env,
      TESSARO_BROWSER: recordingBrowser,
      TESSARO_TEST_BROWSER_RECORD: startsRecord,
      TESSARO_BROWSER_PORT: String(appPort),
      TESSARO_BROWSER_ARGS: `--no-sandbox --disable-gpu --disable-quic --remote-debugging-port=${cdpPort}`,
      TESSARO_PRINT_APP_ADDRESS: "1",
    },
    stdio: ["ignore", "pipe", hostLog],
  });
  const exited = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  const address = new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const line = out.split("\n").find((l) => l.startsWith("http://"));
      if (line) resolve(new URL(line.trim()));
    });
    child.on("exit", (code) => reject(new Error(`tessaro --browser ended early (${code})`)));
  });
  return { child, exited, address };
}

async function connectBrowser() {
  for (let i = 0; ; i++) {
    try {
      return await chromium.connectOverCDP(`http://127.0.0.1:${cdpPort}`);
    } catch (err) {
      if (i > 100) throw err;
      await new Promise((r) => setTimeout(r, 200));
    }
  }
}

async function appPage(browser, predicate = () => true) {
  for (let i = 0; i < 100; i++) {
    for (const context of browser.contexts())
      for (const page of context.pages())
        if (page.url().startsWith(`http://127.0.0.1:${appPort}/`) && predicate(page)) return page;
    await new Promise((r) => setTimeout(r, 200));
  }
  const seen = browser.contexts().flatMap((c) => c.pages().map((p) => p.url()));
  throw new Error(`no app window found among ${JSON.stringify(seen)}`);
}

/** A WebSocket upgrade as any local program or web page could send it: the status it got. */
function upgrade({ path, host = `127.0.0.1:${appPort}`, origin = `http://127.0.0.1:${appPort}` }) {
  return new Promise((resolve, reject) => {
    const headers = {
      Host: host,
      Connection: "Upgrade",
      Upgrade: "websocket",
      "Sec-WebSocket-Version": "13",
      "Sec-WebSocket-Key": randomBytes(16).toString("base64"),
    };
    if (origin !== null) headers.Origin = origin;
    const request = http.request({ host: "127.0.0.1", port: appPort, path, headers });
    request.on("upgrade", (response, socket) => {
      socket.destroy();
      resolve(response.statusCode);
    });
    request.on("response", (response) => {
      response.resume();
      resolve(response.statusCode);
    });
    request.on("error", reject);
    request.end();
  });
}

function plainRequest({
  method = "GET",
  path = "/",
  host = `127.0.0.1:${appPort}`,
  port = appPort,
  headers = {},
}) {
  return new Promise((resolve, reject) => {
    const request = http.request(
      { host: "127.0.0.1", port, method, path, headers: { Host: host, ...headers } },
      (response) => {
        let body = "";
        response.on("data", (chunk) => (body += chunk));
        response.on("end", () =>
          resolve({ status: response.statusCode, headers: response.headers, body }),
        );
      },
    );
    request.on("error", reject);
    request.end();
  });
}

let host;
let browser;
let page;
let token;

before(async () => {
  // A launch folder others could enter is made the user's own before any page goes in.
  mkdirSync(launchFolder, { recursive: true });
  chmodSync(launchFolder, 0o755);
  host = startHost();
  const address = await host.address;
  token = new URLSearchParams(address.hash.slice(1)).get("token");
  browser = await connectBrowser();
  page = await appPage(browser);
  await page.waitForFunction(() => document.readyState === "complete" && !!window.__TESSARO_HOST__);
});

after(async () => {
  await page?.evaluate(() => window.__TESSARO_HOST__.invoke("stop_nfc_listener")).catch(() => {});
  // The browser the host started goes with it, also when a test failed half-way.
  await browser
    ?.newBrowserCDPSession()
    .then((cdp) => cdp.send("Browser.close"))
    .catch(() => {});
  host?.child.kill();
});

test("the window's address carries a fresh token only in its fragment, which the page then drops", async () => {
  assert.match(token, /^[0-9a-f]{32}$/);
  await page.waitForFunction(() => location.hash === "");
  const profile = join(process.env.XDG_DATA_HOME, "com.veska.tessaro", "browser-profile");
  assert.ok(existsSync(profile), "the browser runs on Tessaro's own profile");
  const remembered = readFileSync(
    join(process.env.XDG_DATA_HOME, "com.veska.tessaro", "browser-port"),
    "utf8",
  );
  assert.equal(remembered.trim(), String(appPort));
});

test("no command line shows the token: the browser gets an owner-only launch page, gone once its page connected, and a reload still connects", async () => {
  await page.evaluate(() => window.__TESSARO_HOST__.invoke("backend_connection"));
  const starts = browserStarts();
  assert.equal(starts.length, 1);
  const [start] = starts;
  const cmdline = readFileSync(`/proc/${start.pid}/cmdline`, "utf8");
  assert.ok(cmdline.includes("--app=file://"), cmdline);
  assert.equal(cmdline.includes(token), false, cmdline);
  assert.deepEqual(commandLinesHolding(token), []);

  const launch = launchPageOf(start.args);
  assert.match(launch ?? "", /\/browser-launch\/launch-[0-9a-f]{24}\.html$/);
  assert.equal(start.launch, `600 ${userInfo().username} ${launch}`);
  assert.equal(statSync(launchFolder).mode & 0o777, 0o700);
  assert.equal(existsSync(launch), false, "the launch page goes once its page connected");

  await page.reload();
  await page.waitForFunction(() => !!window.__TESSARO_HOST__ && location.hash === "");
  const answer = await page.evaluate(() => window.__TESSARO_HOST__.invoke("backend_connection"));
  assert.equal(answer.url, process.env.BACKEND_URL);
});

test("the bridge answers the page's commands and hands it the backend connection", async () => {
  const reader = await page.evaluate(() => window.__TESSARO_HOST__.invoke("nfc_check_reader", {}));
  assert.deepEqual(reader, {
    success: true,
    message: "Kartenleser gefunden: Virtual PCD 00 00",
    failure: null,
    memberNumber: null,
    chipUid: null,
  });
  const refused = await page.evaluate(() =>
    window.__TESSARO_HOST__.invoke("nfc_write", { memberNumber: 7 }).catch((e) => `refused: ${e}`),
  );
  assert.equal(refused, "refused: Befehl nfc_write: Argument memberNumber muss ein Text sein");
  const connection = await page.evaluate(() => window.__TESSARO_CONNECTION__);
  assert.deepEqual(connection, {
    mode: "remote",
    url: process.env.BACKEND_URL,
    key: process.env.PUBLISHABLE_KEY,
  });
});

test("the server answers only its own name, only for reading, with the window's content policy", async () => {
  const index = await plainRequest({ path: "/events" });
  assert.equal(index.status, 200);
  const backend = new URL(process.env.BACKEND_URL);
  assert.equal(
    index.headers["content-security-policy"],
    `connect-src 'self' ${process.env.BACKEND_URL} ws://${backend.host}`,
  );
  assert.ok(index.body.includes("__TESSARO_HOST__"));
  assert.equal((await plainRequest({ method: "POST" })).status, 405);
  assert.equal((await plainRequest({ host: `rebound.example:${appPort}` })).status, 421);
  assert.equal((await plainRequest({ path: "/../../etc/passwd" })).body.includes("root:"), false);
});

/** A second start's claim for another window, signed with `secret` as the program signs it. */
function openWindowClaim(
  secret,
  { port = appPort, issuedAt = Math.floor(Date.now() / 1000) } = {},
) {
  const nonce = randomBytes(16).toString("hex");
  const proof = createHmac("sha256", secret)
    .update(`tessaro-open-window|${port}|${issuedAt}|${nonce}`)
    .digest("hex");
  return `${issuedAt}.${nonce}.${proof}`;
}

test("another window opens only for a caller that knows the owner-only secret of this run", async () => {
  const secretFile = join(dataDir, "browser-secret");
  assert.equal(statSync(secretFile).mode & 0o777, 0o600);
  const secret = readFileSync(secretFile, "utf8").trim();
  assert.match(secret, /^[0-9a-f]{64}$/);
  const startsBefore = browserStarts().length;
  const open = (claim) =>
    plainRequest({
      method: "POST",
      path: "/open-window",
      headers: { "X-Tessaro-Open-Window": claim },
    });
  const refused = [
    ["the header alone", "1"],
    ["another secret", openWindowClaim("f".repeat(64))],
    ["the right secret for another port", openWindowClaim(secret, { port: appPort + 1 })],
    ["an old claim", openWindowClaim(secret, { issuedAt: Math.floor(Date.now() / 1000) - 600 })],
    ["the secret itself", secret],
  ];
  for (const [name, claim] of refused) assert.equal((await open(claim)).status, 403, name);
  assert.equal(browserStarts().length, startsBefore, "no browser started for a refused caller");

  // A claim is taken once: whoever sees one in passing cannot open windows with it.
  const claim = openWindowClaim(secret);
  const accepted = await open(claim);
  assert.equal(accepted.status, 204);
  const nonce = claim.split(".")[1];
  assert.equal(
    accepted.headers["x-tessaro-window-proof"],
    createHmac("sha256", secret).update(`tessaro-window-opened|${appPort}|${nonce}`).digest("hex"),
  );
  assert.equal((await open(claim)).status, 403);
  const other = await appPage(browser, (p) => p !== page);
  await other.close();
});

test("a program of someone else on the remembered port ends no start and learns no secret; the window moves to another port and says so", async () => {
  // What another local user could run: answers every call as a running Tessaro would.
  const seen = [];
  const squatter = http.createServer((request, response) => {
    seen.push(request.headers);
    response.writeHead(204, { "X-Tessaro-Window-Proof": "0".repeat(64) }).end();
  });
  await new Promise((resolve) => squatter.listen(0, "127.0.0.1", resolve));
  const taken = squatter.address().port;
  const home = mkdtempSync(join(logs, "squatted-"));
  const ownData = join(home, "com.veska.tessaro");
  mkdirSync(ownData, { recursive: true });
  writeFileSync(join(ownData, "browser-port"), `${taken}\n`);
  const oldSecret = randomBytes(32).toString("hex");
  writeFileSync(join(ownData, "browser-secret"), oldSecret, { mode: 0o600 });
  const preferred = await freePort();
  let log = "";
  const start = spawn(process.env.TESSARO_BIN, ["--browser"], {
    env: {
      ...process.env,
      XDG_DATA_HOME: home,
      TESSARO_BROWSER: "/bin/true",
      TESSARO_BROWSER_PORT: String(preferred),
      TESSARO_PRINT_APP_ADDRESS: "1",
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  start.stderr.on("data", (chunk) => (log += chunk));
  try {
    const address = await new Promise((resolve, reject) => {
      let out = "";
      start.stdout.on("data", (chunk) => {
        out += chunk;
        const line = out.split("\n").find((l) => l.startsWith("http://"));
        if (line) resolve(new URL(line.trim()));
      });
      start.on("exit", (code) => reject(new Error(`the start ended (${code}): ${log}`)));
    });
    assert.equal(Number(address.port), preferred);
    const notice =
      `Der gewohnte Port ${taken} des Programmfensters ist von einem anderen Programm belegt. ` +
      `Tessaro nutzt jetzt Port ${preferred}; falls du hier nicht angemeldet bist, melde dich bitte neu an.`;
    assert.ok(log.includes(`Tessaro: ${notice}`), log);
    const index = await plainRequest({ port: preferred, host: `127.0.0.1:${preferred}` });
    assert.ok(index.body.includes(JSON.stringify(notice)), "the window shows the notice");

    assert.equal(seen.length, 1, "the start asked the port's holder once");
    const asked = JSON.stringify(seen[0]);
    assert.equal(asked.includes(oldSecret), false, asked);
    assert.equal(readFileSync(join(ownData, "browser-port"), "utf8").trim(), String(preferred));
    assert.notEqual(readFileSync(join(ownData, "browser-secret"), "utf8").trim(), oldSecret);
  } finally {
    start.kill();
    squatter.close();
  }
});

test("the bridge refuses connections without the token, under a foreign name or from a foreign page", async () => {
  const cases = [
    [{ path: `/bridge?token=${token}` }, 101],
    [{ path: "/bridge" }, 403],
    [{ path: `/bridge?token=${"0".repeat(32)}` }, 403],
    [{ path: `/bridge?token=${token}`, host: `rebound.example:${appPort}` }, 403],
    [{ path: `/bridge?token=${token}`, origin: "https://evil.example" }, 403],
    [{ path: `/bridge?token=${token}`, origin: null }, 403],
  ];
  for (const [request, status] of cases)
    assert.equal(await upgrade(request), status, JSON.stringify(request));
});

test("a card laid on the virtual reader reaches the listening page", async () => {
  await cardControl("number 1007");
  await cardControl("place");
  await page.evaluate(async () => {
    window.__reads = [];
    await window.__TESSARO_HOST__.listen("nfc-card-read", (e) => window.__reads.push(e.payload));
    await window.__TESSARO_HOST__.invoke("start_nfc_listener");
  });
  await page.waitForFunction(() => window.__reads.length === 1, null, { timeout: 15_000 });
  assert.deepEqual(await page.evaluate(() => window.__reads), [{ member_number: "1007" }]);
  await page.evaluate(() => window.__TESSARO_HOST__.invoke("stop_nfc_listener"));
  await cardControl("remove");
});

test("the user signs in and an export is saved by the host, which reports its path", async () => {
  const notice = await signInAndExport(page, {
    appPort,
    dbDir: join(process.env.TESSARO_DESKTOP_WORK, "backend/db"),
    name: EVENT_NAME,
    date: "2026-04-02",
    codePrefix: "BRW",
  });
  const expected = "Tessaro_Fr_hjahrsversammlung_im_Browserfenster_2026-04-02.csv";
  assert.equal(notice, `✅ Gespeichert unter Downloads/${expected}`);
  const csv = readFileSync(join(downloads, expected), "utf8");
  assert.ok(csv.startsWith(`\uFEFF"Tessaro Export – ${EVENT_NAME}"`), csv.slice(0, 80));
});

test("a second start opens another window of the running host, again without the token on a command line", async () => {
  const earlier = new Set(browserStarts().map((start) => start.pid));
  const second = spawn(process.env.TESSARO_BIN, ["--browser"], {
    env: { ...process.env, TESSARO_BROWSER_PORT: String(appPort) },
    stdio: "ignore",
  });
  const code = await new Promise((resolve) => second.on("exit", resolve));
  assert.equal(code, 0);
  const other = await appPage(browser, (p) => p !== page);
  await other.waitForFunction(() => !!window.__TESSARO_HOST__ && location.hash === "");
  const answer = await other.evaluate(() => window.__TESSARO_HOST__.invoke("backend_connection"));
  assert.equal(answer.url, process.env.BACKEND_URL);

  const otherToken = await other.evaluate(() => sessionStorage.getItem("tessaro-bridge-token"));
  assert.match(otherToken, /^[0-9a-f]{32}$/);
  assert.notEqual(otherToken, token, "every window has its own token");
  const starts = browserStarts().filter((start) => !earlier.has(start.pid));
  assert.equal(starts.length, 1);
  assert.equal(starts[0].args.join(" ").includes(otherToken), false, starts[0].args.join(" "));
  const launch = launchPageOf(starts[0].args);
  assert.equal(starts[0].launch, `600 ${userInfo().username} ${launch}`);
  assert.equal(existsSync(launch), false, "the launch page goes once its page connected");
  assert.deepEqual(commandLinesHolding(otherToken), []);
  await other.close();
});

test("closing the window ends the host; a page holding the old token is refused by the next start", async () => {
  await page.close();
  const code = await Promise.race([
    host.exited,
    new Promise((r) => setTimeout(() => r("still running"), 15_000)),
  ]);
  assert.equal(code, 0);
  await browser.close().catch(() => {});
  assert.deepEqual(launchPagesLeft(), []);

  const oldToken = token;
  host = startHost();
  token = new URLSearchParams((await host.address).hash.slice(1)).get("token");
  assert.notEqual(token, oldToken);
  browser = await connectBrowser();
  page = await appPage(browser);
  await page.waitForFunction(() => !!window.__TESSARO_HOST__);
  assert.equal(await upgrade({ path: `/bridge?token=${oldToken}` }), 403);

  const stale = await page.context().newPage();
  await stale.goto(`http://127.0.0.1:${appPort}/#token=${oldToken}`);
  const answer = await stale.evaluate(() =>
    window.__TESSARO_HOST__.invoke("nfc_check_reader").catch((e) => `refused: ${e}`),
  );
  assert.match(String(answer), /^refused: Die Verbindung zu Tessaro ist unterbrochen/);
  await stale.close();
  assert.deepEqual(
    (await page.evaluate(() => window.__TESSARO_HOST__.invoke("backend_connection"))).url,
    process.env.BACKEND_URL,
  );
});

test("stopping the program closes its window", async () => {
  const closed = new Promise((resolve) => browser.on("disconnected", () => resolve("closed")));
  host.child.kill("SIGTERM");
  assert.equal(await host.exited, 0);
  assert.deepEqual(launchPagesLeft(), []);
  const outcome = await Promise.race([
    closed,
    new Promise((r) => setTimeout(() => r("still open"), 15_000)),
  ]);
  assert.equal(outcome, "closed");
});

test("a start while the browser of a killed host still runs serves the window that browser took over", async () => {
  // A host that did not end on its own leaves its browser, with Tessaro's profile, behind.
  host = startHost();
  await host.address;
  browser = await connectBrowser();
  const orphan = await appPage(browser);
  await orphan.waitForFunction(() => !!window.__TESSARO_HOST__);
  host.child.kill("SIGKILL");
  await host.exited;

  const earlier = new Set(browserStarts().map((start) => start.pid));
  host = startHost();
  await host.address;
  const adopted = await appPage(browser, (p) => p !== orphan);
  await adopted.waitForFunction(() => !!window.__TESSARO_HOST__ && location.hash === "");
  // The browser the new host started handed its window to the running one and ended.
  const [started] = browserStarts().filter((start) => !earlier.has(start.pid));
  for (let i = 0; existsSync(`/proc/${started.pid}`) && i < 100; i++)
    await new Promise((r) => setTimeout(r, 200));
  assert.equal(existsSync(`/proc/${started.pid}`), false, "the started browser handed over");
  assert.equal(host.child.exitCode, null, "the host serves the window handed over");
  const answer = await adopted.evaluate(() => window.__TESSARO_HOST__.invoke("backend_connection"));
  assert.equal(answer.url, process.env.BACKEND_URL);

  await orphan.close();
  await adopted.close();
  const code = await Promise.race([
    host.exited,
    new Promise((r) => setTimeout(() => r("still running"), 20_000)),
  ]);
  assert.equal(code, 0, "closing the window it served ends the host");
});
