// The gateway started by local-backend.sh comes back after a crash; a clean stop stays a stop.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { fileURLToPath } from "node:url";
import {
  client,
  newOffice,
  must,
  sleep,
  BACKEND_URL,
  DATA_DIR,
  PUBLISHABLE_KEY,
} from "./helpers.js";

const script = fileURLToPath(new URL("../../backend/local-backend.sh", import.meta.url));
const run = promisify(execFile);
const gatewayPid = () => Number(readFileSync(`${DATA_DIR}/gateway.pid`, "utf8").trim());
const log = () => readFileSync(`${DATA_DIR}/gateway.log`, "utf8");

async function serving() {
  try {
    const r = await fetch(`${BACKEND_URL}/auth/v1/health`, {
      headers: { apikey: PUBLISHABLE_KEY },
    });
    return r.ok;
  } catch {
    return false;
  }
}

async function status() {
  try {
    return { code: 0, text: (await run(script, ["status", DATA_DIR])).stdout };
  } catch (e) {
    return { code: e.code, text: e.stdout };
  }
}

async function waitFor(condition, what) {
  for (let i = 0; i < 150; i++) {
    if (await condition()) return;
    await sleep(100);
  }
  assert.fail(`${what}: not within 15 s`);
}

test("a killed gateway is started again and serves as before", async () => {
  const office = await newOffice({ members: 1 });
  const crashed = gatewayPid();
  const logBefore = log().length;
  process.kill(crashed, "SIGKILL");
  await waitFor(async () => gatewayPid() !== crashed && (await serving()), "serving again");
  assert.match(log().slice(logBefore), /\{"event":"restart","signal":9,"delay_seconds":\d+\}/);
  const s = await status();
  assert.equal(s.code, 0, s.text);
  assert.match(s.text, new RegExp(`PID ${gatewayPid()}\\b`));
  const c = client();
  await must(c.auth.signInWithPassword({ email: office.email, password: "geheim-123" }));
  const members = await must(c.from("members").select("id").eq("organization_id", office.org.id));
  assert.equal(members.length, 1);
});

test("a gateway stopped with SIGTERM stays stopped until the next up", async () => {
  const pid = gatewayPid();
  const args = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
  const option = (name) => args[args.indexOf(name) + 1];
  const logBefore = log().length;
  process.kill(pid, "SIGTERM");
  await waitFor(async () => (await status()).code !== 0, "status reports it stopped");
  assert.match((await status()).text, /läuft nicht/);
  await sleep(1500);
  assert.equal(await serving(), false, "no restart after a clean stop");
  assert.doesNotMatch(log().slice(logBefore), /"event":"restart"/);

  await run(script, [
    "up",
    DATA_DIR,
    "--port",
    option("--port"),
    "--cors-origins",
    option("--cors-origins"),
  ]);
  assert.equal(await serving(), true);
  assert.equal((await status()).code, 0);
});
