// The program's own backend as an ordinary user meets it: the first start in an empty home
// creates and starts it, a second start uses it, a crashed gateway comes back, and closing
// the last window stops it. As root the program runs as a plain user, as on a desktop.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, chownSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import net from "node:net";
import { join } from "node:path";
import { WebDriverSession } from "./webdriver.mjs";

const asRoot = process.getuid() === 0;
const user = asRoot ? "tessaro-desktop" : null;
const home = join(process.env.TESSARO_DESKTOP_WORK, "local-home");
const backendDir = join(home, ".local/share/com.veska.tessaro/backend");
const artifacts = join(process.env.TESSARO_ARTIFACTS ?? "/tmp", "desktop");
const env = {
  PATH: process.env.PATH,
  DISPLAY: process.env.DISPLAY,
  HOME: home,
  XDG_DATA_HOME: join(home, ".local/share"),
  XDG_CONFIG_HOME: join(home, ".config"),
  // An installed program finds its UI by itself.
  ...(process.env.TESSARO_UI_DIR ? { TESSARO_UI_DIR: process.env.TESSARO_UI_DIR } : {}),
};
const children = [];
let session;

/** Starts a program as the desktop user with the fresh home. */
function runAsUser(program, args) {
  // setpriv changes the user and then becomes the program: signals reach it directly.
  const command = asRoot
    ? ["setpriv", "--reuid", user, "--regid", user, "--init-groups", "env", "-i"]
        .concat(Object.entries(env).map(([k, v]) => `${k}=${v}`))
        .concat([program, ...args])
    : [program, ...args];
  const child = spawn(command[0], command.slice(1), {
    env: asRoot ? {} : { ...process.env, ...env },
    stdio: "ignore",
  });
  children.push(child);
  return child;
}

const freePort = () =>
  new Promise((resolve) => {
    const server = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });

const backendEnv = () =>
  Object.fromEntries(
    readFileSync(join(backendDir, "backend.env"), "utf8")
      .split("\n")
      .filter(Boolean)
      .map((line) => [line.slice(0, line.indexOf("=")), line.slice(line.indexOf("=") + 1)]),
  );

const alive = (pid) => {
  try {
    process.kill(Number(pid), 0);
    return true;
  } catch {
    return false;
  }
};

async function until(check, what, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 250));
  }
}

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
  if (asRoot) {
    try {
      execFileSync("id", ["-u", user], { stdio: "ignore" });
    } catch {
      execFileSync("useradd", [
        "--system",
        "--no-create-home",
        "--shell",
        "/usr/sbin/nologin",
        user,
      ]);
    }
    const uid = Number(execFileSync("id", ["-u", user], { encoding: "utf8" }));
    const gid = Number(execFileSync("id", ["-g", user], { encoding: "utf8" }));
    chownSync(home, uid, gid);
  }
  chmodSync(home, 0o755);
  const port = await freePort();
  runAsUser("WebKitWebDriver", [`--port=${port}`]);
  const driver = `http://127.0.0.1:${port}`;
  await until(
    () =>
      fetch(`${driver}/status`).then(
        (r) => r.ok,
        () => false,
      ),
    "the driver",
    10000,
  );
  session = await WebDriverSession.start(driver, process.env.TESSARO_BIN, ["--automation"]);
});

after(async () => {
  await session?.close();
  for (const child of children) child.kill("SIGTERM");
  // Whatever went wrong above, no backend outlives the test.
  await new Promise((r) => setTimeout(r, 3000));
  for (const child of children) if (child.exitCode === null) child.kill("SIGKILL");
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
  await session.waitFor(
    `return !!window.__TESSARO_CONNECTION__ && window.__TESSARO_CONNECTION__.url !== '' &&
       document.body.innerText.includes('Einlass-Terminal')`,
    "the start page on the local backend",
    240000,
  );
  const { BACKEND_URL } = backendEnv();
  assert.equal(await session.run(`return window.__TESSARO_CONNECTION__.url`), BACKEND_URL);
  assert.equal(await session.run(`return window.__TESSARO_CONNECTION__.mode`), "local");
  assert.ok(await healthy());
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
