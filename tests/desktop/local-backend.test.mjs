// The program's own backend as an ordinary user meets it: the first start in an empty home
// creates and starts it, a second start uses it, a crashed gateway comes back, and closing
// the last window stops it. As root the program runs as a plain user, as on a desktop.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { plainUser, readEnvFile, until } from "./plain-user.mjs";

const home = join(process.env.TESSARO_DESKTOP_WORK, "local-home");
const backendDir = join(home, ".local/share/com.veska.tessaro/backend");
const artifacts = join(process.env.TESSARO_ARTIFACTS ?? "/tmp", "desktop");
const desktop = plainUser(home);
const runAsUser = (program, args) => desktop.run(program, args);
let session;

const backendEnv = () => readEnvFile(join(backendDir, "backend.env"));

const alive = (pid) => {
  try {
    process.kill(Number(pid), 0);
    return true;
  } catch {
    return false;
  }
};

const healthy = async () => {
  const { BACKEND_URL, PUBLISHABLE_KEY } = backendEnv();
  const answer = await fetch(`${BACKEND_URL}/auth/v1/health`, {
    headers: { apikey: PUBLISHABLE_KEY },
  }).catch(() => null);
  return answer?.status === 200;
};

before(async () => {
  mkdirSync(artifacts, { recursive: true });
  mkdirSync(home, { recursive: true });
  desktop.prepare();
  session = await desktop.startProgram();
});

after(async () => {
  await session?.close();
  await desktop.stopAll(3000);
  // Whatever went wrong above, no backend outlives the test.
  if (existsSync(join(backendDir, "backend.env")))
    runAsUser(join(process.env.TESSARO_ROOT, "backend/local-backend.sh"), ["down", backendDir]);
  await new Promise((r) => setTimeout(r, 5000));
});

test("the first start in an empty home shows the progress, then the start page on its own backend", async () => {
  const shown = await session.waitFor(
    `return document.body.innerText.includes('Lokale Datenbank wird gestartet') ||
       (window.__TESSARO_CONNECTION__ && window.__TESSARO_CONNECTION__.url !== '' ? 'ready' : '')`,
    "the start of the local backend",
  );
  assert.equal(shown, true, "a cold start shows its progress");
  // The page that showed the progress is the one that goes on: it is not loaded a second time.
  await session.run(`window.__shownTheProgress = true; return true;`);
  // While the backend starts there is no connection to lose: the strip stays away throughout.
  const started = await session.waitFor(
    `const connection = window.__TESSARO_CONNECTION__;
     const banner = document.querySelector('.connection-banner');
     if (connection && connection.url === '' && banner) return 'strip during the start: ' + banner.innerText;
     return !!connection && connection.url !== '' &&
       document.body.innerText.includes('Einlass-Terminal') ? 'started' : '';`,
    "the start page on the local backend",
    240000,
  );
  assert.equal(started, "started");
  const { BACKEND_URL } = backendEnv();
  assert.equal(await session.run(`return window.__TESSARO_CONNECTION__.url`), BACKEND_URL);
  assert.equal(await session.run(`return window.__TESSARO_CONNECTION__.mode`), "local");
  assert.deepEqual(
    await session.run(
      `return [window.__shownTheProgress === true, performance.getEntriesByType('navigation')[0].type]`,
    ),
    [true, "navigate"],
    "the page took the backend's address without loading again",
  );
  assert.ok(await healthy());
  // Its screens started afresh on the backend: the connection probe reaches it, and the
  // page's own requests are allowed there.
  await new Promise((r) => setTimeout(r, 2000));
  assert.equal(
    await session.run(`return document.querySelector('.connection-banner')?.innerText ?? ''`),
    "",
  );
  assert.equal(
    await session.run(
      `const c = window.__TESSARO_CONNECTION__;
       return fetch(c.url + '/auth/v1/health', { headers: { apikey: c.key } }).then((r) => r.status, (e) => String(e));`,
    ),
    200,
  );
  const png = await session.cmd("GET", "screenshot");
  writeFileSync(join(artifacts, "local-backend-started.png"), Buffer.from(png, "base64"));
});

test("a second start uses the running backend and leaves it running when it closes", async () => {
  const before = backendEnv();
  const second = runAsUser(process.env.TESSARO_BIN, []);
  await new Promise((r) => setTimeout(r, 4000));
  assert.equal(second.exitCode, null, "the second window is open");
  assert.equal(backendEnv().GATEWAY_PID, before.GATEWAY_PID);
  assert.equal(backendEnv().POSTGRES_PID, before.POSTGRES_PID);
  second.kill("SIGTERM");
  await until(() => second.exitCode !== null, "the second window to close", 15000);
  assert.ok(alive(before.GATEWAY_PID) && alive(before.POSTGRES_PID));
  assert.ok(await healthy());
});

test("a killed gateway comes back and the window reaches it again", async () => {
  const { GATEWAY_PID, BACKEND_URL } = backendEnv();
  process.kill(Number(GATEWAY_PID), "SIGKILL");
  await until(async () => !alive(GATEWAY_PID) && (await healthy()), "the gateway's restart", 30000);
  const status = await session.run(
    `const r = await fetch(args[0] + '/auth/v1/health', { headers: { apikey: window.__TESSARO_CONNECTION__.key } });
     return r.status;`,
    BACKEND_URL,
  );
  assert.equal(status, 200);
});

test("closing the last window stops the gateway and the database", async () => {
  const gatewayPid = Number(readFileSync(join(backendDir, "gateway.pid"), "utf8"));
  const { POSTGRES_PID } = backendEnv();
  await session.cmd("DELETE", "window").catch(() => {});
  await until(() => !alive(gatewayPid) && !alive(POSTGRES_PID), "the backend to stop", 60000);
  assert.equal(existsSync(join(backendDir, "backend.env")), false);
});
