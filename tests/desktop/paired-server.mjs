// A Tessaro server as an office network has it: a real local backend behind Caddy, which
// serves TLS on a loopback address of its own with a certificate no authority signed. The
// pairing tests of both windows use it.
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
import { backendDown, backendUp, createOfficeUser, seedDemo } from "../e2e/lib/backend.mjs";
import { freePort, until } from "./plain-user.mjs";

export const TLS_HOST = "127.0.0.2";

/** A key and a self-signed certificate for the TLS address, with the key's pin. */
function certificate(dir, name) {
  const [key, cert] = [join(dir, `${name}-key.pem`), join(dir, `${name}-cert.pem`)];
  execFileSync("openssl", [
    ...["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"],
    ...["-keyout", key, "-out", cert, "-days", "30", "-subj", `/CN=${TLS_HOST}`],
    ...["-addext", `subjectAltName=IP:${TLS_HOST}`],
  ]);
  const spki = createPublicKey(readFileSync(cert)).export({ type: "spki", format: "der" });
  return { key, cert, pin: `sha256/${createHash("sha256").update(spki).digest("base64")}` };
}

/**
 * A server set up by the installed package (tests/server/installed-server.sh): the file
 * TESSARO_INSTALLED_SERVER names its address, key and pin, the folder whose `db` is its
 * cluster and the gateway's log, whose request lines from now on are what reached it.
 */
function installedServer(file) {
  const server = JSON.parse(readFileSync(file, "utf8"));
  const requests = () =>
    readFileSync(server.accessLog, "utf8")
      .split("\n")
      .filter((line) => line.includes('"path"'));
  const seenBefore = requests().length;
  const dir = mkdtempSync("/tmp/tessaro-installed-");
  return {
    url: server.url,
    key: server.key,
    pin: server.pin,
    strangerPin: () => certificate(dir, "stranger").pin,
    pairingText: (pin = server.pin) =>
      `tessaro-pairing:1 url=${server.url} key=${server.key} pin=${pin}`,
    requestsReceived: () => requests().slice(seenBefore),
    officeUser: () => createOfficeUser(server.dataDir),
    demoDoor: () => seedDemo(server.dataDir),
    async stop() {
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/**
 * Starts the server; `corsOrigins` are the pages (besides the program's own scheme) that
 * may call it. Caddy's messages go to `logFile`.
 */
export async function startPairedServer({ corsOrigins = [], logFile }) {
  if (process.env.TESSARO_INSTALLED_SERVER)
    return installedServer(process.env.TESSARO_INSTALLED_SERVER);
  const dir = mkdtempSync("/tmp/tessaro-paired-");
  // The cluster runs as another user when we are root; it must reach its folder.
  chmodSync(dir, 0o755);
  const backend = await backendUp(join(dir, "backend"), { port: await freePort(), corsOrigins });
  const tls = certificate(dir, "server");
  const port = await freePort();
  const url = `https://${TLS_HOST}:${port}`;
  const accessLog = join(dir, "access.log");
  writeFileSync(
    join(dir, "Caddyfile"),
    `{
  admin off
  skip_install_trust
  storage file_system ${join(dir, "caddy-data")}
}
${url} {
  bind ${TLS_HOST}
  tls ${tls.cert} ${tls.key}
  log {
    output file ${accessLog}
  }
  reverse_proxy ${new URL(backend.BACKEND_URL).host}
}
`,
  );
  const caddy = spawn(
    "caddy",
    ["run", "--config", join(dir, "Caddyfile"), "--adapter", "caddyfile"],
    {
      env: { ...process.env, HOME: dir, XDG_DATA_HOME: dir, XDG_CONFIG_HOME: dir },
      stdio: ["ignore", "ignore", "pipe"],
    },
  );
  caddy.stderr.pipe(createWriteStream(logFile));
  await until(
    () =>
      new Promise((resolve) => {
        const socket = net.connect(port, TLS_HOST, () => resolve(socket.end() && true));
        socket.on("error", () => resolve(false));
      }),
    `Caddy on ${url}`,
    15000,
  );
  const key = backend.PUBLISHABLE_KEY;
  return {
    url,
    key,
    pin: tls.pin,
    /** The pin of a key this server does not have. */
    strangerPin: () => certificate(dir, "stranger").pin,
    pairingText: (pin = tls.pin) => `tessaro-pairing:1 url=${url} key=${key} pin=${pin}`,
    /** The requests that reached the server through its TLS front. */
    requestsReceived: () =>
      existsSync(accessLog)
        ? readFileSync(accessLog, "utf8").trim().split("\n").filter(Boolean)
        : [],
    officeUser: () => createOfficeUser(join(dir, "backend")),
    /** The demo organization's running meeting on this server: its door ID and PIN. */
    demoDoor: () => seedDemo(join(dir, "backend")),
    async stop() {
      caddy.kill("SIGTERM");
      await backendDown(join(dir, "backend")).catch(() => {});
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
