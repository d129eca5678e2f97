// With --mail-config the gateway delivers its messages through an SMTP relay. A local relay
// with AUTH required (smtp-receiver.py on 127.0.0.5) stands in for the association's mail
// server; what it cannot take waits in the outbox, and mail-status.json says why.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { randomUUID } from "node:crypto";
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import {
  client,
  freePort,
  must,
  newOffice,
  password,
  sleep,
  startGateway,
  uniqueEmail,
  DATA_DIR,
} from "./helpers.js";

const RELAY_HOST = "127.0.0.5";
const RELAY_USER = "verein-relay";
const SENDER = "verein@verein.example";
const receiverScript = fileURLToPath(new URL("./smtp-receiver.py", import.meta.url));
const localBackend = fileURLToPath(new URL("../../backend/local-backend.sh", import.meta.url));
const run = promisify(execFile);

const work = mkdtempSync(join(tmpdir(), "tessaro-mail-relay-"));
const inbox = join(work, "inbox");
const relayPassword = `relay-${randomUUID()}`;
const wrongPassword = `falsch-${randomUUID()}`;
let relayPort;
let receiver;
let receiverLog = "";
// The gateway with the right settings; the failure cases start their own.
let relay;

async function waitFor(condition, what, ms = 15000) {
  for (let waited = 0; waited < ms; waited += 100) {
    if (await condition()) return;
    await sleep(100);
  }
  assert.fail(`${what}: not within ${ms / 1000} s`);
}

// A gateway with a data folder of its own (outbox, mail-status.json), the installation's
// keys and a mail config pointing at the test relay, with `settings` changed.
async function relayGateway(name, settings = {}) {
  const dataDir = join(work, name);
  mkdirSync(dataDir, { mode: 0o700 });
  for (const file of ["jwt-secret", "publishable-key"])
    copyFileSync(`${DATA_DIR}/gateway/${file}`, join(dataDir, file));
  const lines = Object.entries({
    host: RELAY_HOST,
    port: relayPort,
    security: "none",
    user: RELAY_USER,
    password_file: join(work, "relay-password"),
    sender: `Verein Blau-Weiß <${SENDER}>`,
    ...settings,
  }).map(([key, value]) => `${key}=${value}`);
  const config = join(work, `${name}.conf`);
  writeFileSync(config, ["# written by the test", ...lines, ""].join("\n"));
  const gw = await startGateway(["--require-email-confirmation", "--mail-config", config], {
    dataDir,
  });
  return { ...gw, dataDir };
}

function parseMail(raw) {
  const split = raw.indexOf("\r\n\r\n");
  const headers = {};
  for (const line of raw
    .slice(0, split)
    .replace(/\r\n[ \t]/g, " ")
    .split("\r\n")) {
    const colon = line.indexOf(":");
    headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
  }
  return { headers, body: raw.slice(split + 4) };
}

// RFC 2047: each encoded word is base64 UTF-8; blanks between two words are not text.
const decodeWords = (value) =>
  value.replace(/=\?UTF-8\?B\?([A-Za-z0-9+/=]*)\?=(\s+(?==\?))?/g, (_, b64) =>
    Buffer.from(b64, "base64").toString("utf8"),
  );

function decodeQuotedPrintable(text) {
  const joined = text.replace(/=\r\n/g, "");
  const bytes = [];
  for (let i = 0; i < joined.length; i++) {
    if (joined[i] === "=") {
      bytes.push(parseInt(joined.slice(i + 1, i + 3), 16));
      i += 2;
    } else {
      bytes.push(joined.charCodeAt(i));
    }
  }
  return Buffer.from(bytes).toString("utf8");
}

function receivedFor(address) {
  for (const name of readdirSync(inbox).filter((n) => n.endsWith(".json"))) {
    const envelope = JSON.parse(readFileSync(join(inbox, name), "utf8"));
    const message = join(inbox, name.replace(/\.json$/, ".eml"));
    if (envelope.rcpt_tos.includes(address) && existsSync(message))
      return { envelope, ...parseMail(readFileSync(message, "latin1")) };
  }
  return null;
}

async function mailFor(address) {
  let mail = null;
  await waitFor(() => (mail = receivedFor(address)), `a message for ${address} at the relay`);
  return mail;
}

function outboxFor(gw, address) {
  const dir = join(gw.dataDir, "outbox");
  if (!existsSync(dir)) return [];
  return readdirSync(dir)
    .map((name) => readFileSync(join(dir, name), "utf8"))
    .filter((text) => text.startsWith(`An: ${address}\n`));
}

function mailStatus(gw) {
  try {
    return JSON.parse(readFileSync(join(gw.dataDir, "mail-status.json"), "utf8"));
  } catch {
    return null;
  }
}

// The gateway's JSON log lines of one event.
function logged(log, event) {
  return log
    .split("\n")
    .filter((line) => line.startsWith("{"))
    .map((line) => JSON.parse(line))
    .filter((entry) => entry.event === event);
}

function assertLogKeepsSecrets(log, ...secrets) {
  for (const secret of [relayPassword, wrongPassword, ...secrets])
    assert.ok(!log.includes(secret), `the gateway's log never holds ${secret}`);
}

before(async () => {
  mkdirSync(inbox);
  writeFileSync(join(work, "relay-password"), relayPassword + "\n", { mode: 0o600 });
  writeFileSync(join(work, "wrong-password"), wrongPassword + "\n", { mode: 0o600 });
  // A certificate no one trusts: STARTTLS to the relay must fail verification.
  await run("openssl", [
    ...["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"],
    ...["-keyout", join(work, "relay.key"), "-out", join(work, "relay.crt"), "-days", "1"],
    ...["-subj", `/CN=${RELAY_HOST}`, "-addext", `subjectAltName=IP:${RELAY_HOST}`],
  ]);
  relayPort = await freePort(RELAY_HOST);
  receiver = spawn(
    receiverScript,
    [
      ...["--host", RELAY_HOST, "--port", String(relayPort), "--user", RELAY_USER],
      ...["--password-file", join(work, "relay-password"), "--folder", inbox],
      ...["--tls-cert", join(work, "relay.crt"), "--tls-key", join(work, "relay.key")],
    ],
    { stdio: ["ignore", "pipe", "pipe"] },
  );
  receiver.stderr.on("data", (d) => {
    receiverLog += d;
  });
  await new Promise((resolve, reject) => {
    receiver.stdout.on("data", (d) => String(d).includes("ready") && resolve());
    receiver.on("exit", (code) =>
      reject(new Error(`smtp-receiver.py ended (${code}): ${receiverLog}`)),
    );
  });
  relay = await relayGateway("relay");
});

after(async () => {
  await relay?.stop();
  receiver?.kill("SIGTERM");
  rmSync(work, { recursive: true, force: true });
});

test("a sign-up's confirmation goes out through the relay and its link confirms the account", async () => {
  const c = client(relay.url);
  const email = uniqueEmail("anna");
  const signUp = await c.auth.signUp({ email, password });
  assert.equal(signUp.error, null);
  assert.equal(signUp.data.session, null, "no session before the confirmation");

  const mail = await mailFor(email);
  assert.deepEqual(mail.envelope, { mail_from: SENDER, rcpt_tos: [email], login: RELAY_USER });
  assert.equal(mail.headers.to, email);
  assert.equal(decodeWords(mail.headers.from), `Verein Blau-Weiß <${SENDER}>`);
  assert.equal(decodeWords(mail.headers.subject), "Bitte bestätige deine E-Mail-Adresse");
  assert.equal(mail.headers["content-type"], "text/plain; charset=UTF-8");
  assert.equal(mail.headers["content-transfer-encoding"], "quoted-printable");
  assert.match(mail.headers["message-id"], /^<[\w.-]+@verein\.example>$/);
  assert.ok(Math.abs(Date.parse(mail.headers.date) - Date.now()) < 120000, mail.headers.date);
  const text = decodeQuotedPrintable(mail.body);
  assert.match(text, /bitte bestätige deine E-Mail-Adresse für Tessaro mit diesem Link:/);
  const link = text.match(/https?:\/\/\S+/)[0];
  assert.ok(link.startsWith(relay.url + "/auth/v1/verify?token="), link);

  const early = await c.auth.signInWithPassword({ email, password });
  assert.ok(early.error.message.includes("Email not confirmed"));
  assert.equal((await fetch(link)).status, 200);
  const later = await c.auth.signInWithPassword({ email, password });
  assert.equal(later.error, null);

  await waitFor(() => outboxFor(relay, email).length === 0, "the sent message leaves the outbox");
  // The gateway tells of a sent message and notes it in the status after it left the outbox,
  // and its log reaches this process through a pipe.
  await waitFor(
    () => logged(relay.log(), "mail_sent").length > 0 && mailStatus(relay) !== null,
    "the log and the status tell of the sent message",
  );
  assert.equal(mailStatus(relay).ok, true);
  assert.ok(!("message" in mailStatus(relay)));
  const log = relay.log();
  assert.deepEqual(logged(log, "mail_sent"), [
    { event: "mail_sent", kind: "confirmation", domain: "verein.example" },
  ]);
  assertLogKeepsSecrets(log, email, new URL(link).searchParams.get("token"));
});

const failures = [
  {
    name: "a wrong SMTP password",
    tag: "falschespw",
    settings: async () => ({ password_file: join(work, "wrong-password") }),
    reason: () =>
      "Anmeldung beim Mail-Server abgelehnt (falscher Benutzer oder falsches Passwort).",
  },
  {
    name: "no relay listening",
    tag: "keinserver",
    // Free a moment ago: nothing listens there.
    settings: async () => ({ port: await freePort(RELAY_HOST) }),
    reason: (settings) =>
      `Keine Verbindung zum Mail-Server ${RELAY_HOST}:${settings.port} ` +
      "(abgelehnt oder nicht erreichbar).",
  },
  {
    name: "a relay whose certificate is not trusted",
    tag: "unsicher",
    settings: async () => ({ security: "starttls" }),
    reason: () =>
      `Das Zertifikat des Mail-Servers ${RELAY_HOST} ist nicht vertrauenswürdig ` +
      "oder gilt für einen anderen Namen.",
  },
  {
    name: "a recipient the relay refuses",
    tag: "abgelehnt",
    settings: null,
    reason: () => "Der Mail-Server hat die Empfängeradresse abgelehnt (Antwort 550).",
  },
];

for (const k of failures) {
  test(`${k.name}: the sign-up succeeds, its link waits in the outbox, the status says why`, async () => {
    const settings = k.settings ? await k.settings() : null;
    const own = settings ? await relayGateway(k.tag, settings) : null;
    const gw = own ?? relay;
    try {
      const c = client(gw.url);
      const email = uniqueEmail(k.tag);
      const signUp = await c.auth.signUp({ email, password });
      assert.equal(signUp.error, null);
      assert.equal(signUp.data.user.email, email);

      let status = null;
      await waitFor(
        () => (status = mailStatus(gw))?.ok === false,
        "mail-status.json reports the failure",
      );
      assert.deepEqual(Object.keys(status).sort(), ["at", "message", "ok"]);
      assert.equal(status.message, k.reason(settings));
      assert.match(status.at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
      assert.equal(receivedFor(email), null, "nothing arrived");

      const waiting = outboxFor(gw, email);
      assert.equal(waiting.length, 1, "the message waits in the outbox");
      const link = waiting[0].match(/https?:\/\/\S+/)[0];
      assert.equal((await fetch(link)).status, 200, "and its link confirms the account");
      assert.equal((await c.auth.signInWithPassword({ email, password })).error, null);

      const log = gw.log();
      const { file, ...event } = logged(log, "mail_not_sent").at(-1);
      assert.deepEqual(event, {
        event: "mail_not_sent",
        kind: "confirmation",
        domain: "verein.example",
        reason: k.reason(settings),
      });
      assert.ok(file.startsWith(join(gw.dataDir, "outbox") + "/"), "the log says where it waits");
      assertLogKeepsSecrets(log, email, new URL(link).searchParams.get("token"));
    } finally {
      await own?.stop();
    }
  });
}

test("an invitation from the mail queue goes out through the relay", async () => {
  const board = await newOffice({ members: 0 });
  // The suite's gateway drains the same queue; it steps aside so this one takes the invitation.
  const pid = Number(readFileSync(`${DATA_DIR}/gateway.pid`, "utf8").trim());
  const args = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
  const option = (name) => args[args.indexOf(name) + 1];
  process.kill(pid, "SIGTERM");
  const gone = () => {
    try {
      return readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].startsWith("Z");
    } catch {
      return true;
    }
  };
  await waitFor(gone, "the suite's gateway has stopped");
  try {
    const c = client(relay.url);
    await must(c.auth.signInWithPassword({ email: board.email, password }));
    const address = uniqueEmail("kollegin");
    const invitation = await must(
      c.rpc("invite_colleague", { p_email: address, p_role: "office" }),
    );

    const mail = await mailFor(address);
    assert.equal(decodeWords(mail.headers.subject), `Einladung zu ${board.org.name} in Tessaro`);
    const text = decodeQuotedPrintable(mail.body);
    assert.equal(text.match(/Einladungscode: (\S+)/)?.[1], invitation.code);
    assert.match(text, /Einladung annehmen/);
    await waitFor(
      () => outboxFor(relay, address).length === 0,
      "the sent invitation leaves the outbox",
    );
    await waitFor(
      () => logged(relay.log(), "mail_sent").some((e) => e.kind === "invitation"),
      "the log tells of the sent invitation",
    );
    assertLogKeepsSecrets(relay.log(), invitation.code);
  } finally {
    await run(localBackend, [
      ...["up", DATA_DIR, "--port", option("--port")],
      ...["--cors-origins", option("--cors-origins")],
    ]);
  }
});
