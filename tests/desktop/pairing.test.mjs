// Pairing with a server in the association's network, in the program's window: the window
// trusts exactly the key its pairing text names. Caddy serves TLS on a loopback address of
// its own in front of a real gateway, with a certificate no authority signed, as a server
// set up for an office network does.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { createHash, createPublicKey } from "node:crypto";
import {
  chmodSync,
  createWriteStream,
  existsSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import net from "node:net";
import { join } from "node:path";
import { backendDown, backendUp, createOfficeUser } from "../e2e/lib/backend.mjs";
import { freePort, until } from "./plain-user.mjs";
import { WebDriverSession } from "./webdriver.mjs";

const TLS_HOST = "127.0.0.2";
const artifacts = join(process.env.TESSARO_ARTIFACTS ?? "/tmp", "desktop");
const ownConnection = {
  mode: "remote",
  url: process.env.BACKEND_URL,
  key: process.env.PUBLISHABLE_KEY,
};

let session;
let dir;
let caddy;
let server;
let serverUrl;

/** A key and a self-signed certificate for the TLS address; returns the key's pin. */
function certificate(name) {
  const [key, cert] = [join(dir, `${name}-key.pem`), join(dir, `${name}-cert.pem`)];
  execFileSync("openssl", [
    ...["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"],
    ...["-keyout", key, "-out", cert, "-days", "30", "-subj", `/CN=${TLS_HOST}`],
    ...["-addext", `subjectAltName=IP:${TLS_HOST}`],
  ]);
  const spki = createPublicKey(readFileSync(cert)).export({ type: "spki", format: "der" });
  return { key, cert, pin: `sha256/${createHash("sha256").update(spki).digest("base64")}` };
}

const pairingText = (pin) =>
  `tessaro-pairing:1 url=${serverUrl} key=${server.PUBLISHABLE_KEY} pin=${pin}`;

const accessLog = () => join(dir, "access.log");
const requestsReceived = () =>
  existsSync(accessLog())
    ? readFileSync(accessLog(), "utf8").trim().split("\n").filter(Boolean)
    : [];

async function shot(name) {
  const png = await session.cmd("GET", "screenshot");
  writeFileSync(join(artifacts, `${name}.png`), Buffer.from(png, "base64"));
}

async function pairWith(text) {
  await session.run(
    `history.pushState(null, '', '/connection'); dispatchEvent(new PopStateEvent('popstate')); return true;`,
  );
  await session.waitFor(
    `return !!document.querySelector('[data-testid=connection-current]')`,
    "the connection screen",
  );
  await session.click(`//button[@role='radio' and normalize-space()='Server im Vereinsnetz']`);
  await session.type("#connection-pairing", text);
  await session.click(`//button[normalize-space()='Verbinden']`);
}

let tls;

before(async () => {
  dir = mkdtempSync("/tmp/tessaro-paired-");
  // The cluster runs as another user when we are root; it must reach its folder.
  chmodSync(dir, 0o755);
  server = await backendUp(join(dir, "backend"), { port: await freePort(), corsOrigins: [] });
  tls = certificate("server");
  const port = await freePort();
  serverUrl = `https://${TLS_HOST}:${port}`;
  writeFileSync(
    join(dir, "Caddyfile"),
    `{
  admin off
  skip_install_trust
  storage file_system ${join(dir, "caddy-data")}
}
${serverUrl} {
  bind ${TLS_HOST}
  tls ${tls.cert} ${tls.key}
  log {
    output file ${accessLog()}
  }
  reverse_proxy ${new URL(server.BACKEND_URL).host}
}
`,
  );
  caddy = spawn("caddy", ["run", "--config", join(dir, "Caddyfile"), "--adapter", "caddyfile"], {
    env: { ...process.env, HOME: dir, XDG_DATA_HOME: dir, XDG_CONFIG_HOME: dir },
    stdio: ["ignore", "ignore", "pipe"],
  });
  caddy.stderr.pipe(createWriteStream(join(artifacts, "pairing-caddy.log")));
  await until(
    () =>
      new Promise((resolve) => {
        const socket = net.connect(port, TLS_HOST, () => resolve(socket.end() && true));
        socket.on("error", () => resolve(false));
      }),
    `Caddy on ${serverUrl}`,
    15000,
  );
  session = await WebDriverSession.startProgram();
  await session.waitFor(`return !!document.querySelector('.start-page')`, "the start page");
});

after(async () => {
  // The tests after this one expect the window on the backend it was given.
  await session
    ?.run(
      `await window.__TESSARO_HOST__.invoke('save_connection', args[0]); return true;`,
      ownConnection,
    )
    .catch(() => {});
  await session?.close();
  caddy?.kill("SIGTERM");
  if (dir) {
    await backendDown(join(dir, "backend")).catch(() => {});
    rmSync(dir, { recursive: true, force: true });
  }
});

test("a server showing another key than its pairing text names is refused in German, before any request", async () => {
  const stranger = certificate("stranger");
  await pairWith(pairingText(stranger.pin));
  const shown = await session.waitFor(
    `return document.querySelector('[role=alert]')?.innerText || false`,
    "the refusal",
    20000,
  );
  assert.match(
    shown,
    new RegExp(
      `Der Server ${TLS_HOST.replaceAll(".", "\\.")} weist sich mit einem anderen Schlüssel aus`,
    ),
  );
  await shot("pairing-refused");
  assert.deepEqual(requestsReceived(), [], "the server saw no request");
  assert.deepEqual(await session.run(`return window.__TESSARO_CONNECTION__`), ownConnection);

  // A text that is no pairing text is refused on the screen, without asking anyone.
  await session.type("#connection-pairing", `${serverUrl} ${server.PUBLISHABLE_KEY}`);
  await session.click(`//button[normalize-space()='Verbinden']`);
  await session.waitFor(
    `return document.querySelector('[role=alert]')?.innerText.includes('Das ist kein Kopplungstext')`,
    "the refused text",
  );
});

test("the window pairs by the pasted text and reaches the server through TLS with its key", async () => {
  const office = await createOfficeUser(join(dir, "backend"));
  await session.run(`window.__beforePairing = true; return true;`);
  await pairWith(pairingText(tls.pin));
  await session.waitFor(
    `return window.__beforePairing === undefined &&
       document.querySelector('[data-testid=connection-current]')?.innerText === ${JSON.stringify(`Aktuell: Server im Vereinsnetz ${serverUrl}`)}`,
    "the window loaded afresh on the paired server",
    30000,
  );
  assert.deepEqual(await session.run(`return window.__TESSARO_CONNECTION__`), {
    mode: "remote",
    url: serverUrl,
    key: server.PUBLISHABLE_KEY,
    pin: tls.pin,
  });
  await shot("pairing-paired");
  // The page's own requests go through TLS to the paired server: a sign-in is answered.
  const signIn = await session.run(
    `const answer = await fetch(args[0] + '/auth/v1/token?grant_type=password', {
       method: 'POST',
       headers: { apikey: args[1], 'content-type': 'application/json' },
       body: JSON.stringify({ email: args[2], password: args[3] }),
     });
     return { status: answer.status, token: !!(await answer.json()).access_token };`,
    serverUrl,
    server.PUBLISHABLE_KEY,
    office.email,
    office.password,
  );
  assert.deepEqual(signIn, { status: 200, token: true });
  assert.ok(requestsReceived().length > 0, "the server saw the window's requests");
});
