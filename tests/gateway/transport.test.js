// CORS for the app's origins, the error the client reports when the gateway is down,
// graceful shutdown, and an access log free of secrets.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import {
  client,
  raw,
  newOffice,
  openDoor,
  startGateway,
  must,
  DATA_DIR,
  PUBLISHABLE_KEY,
} from "./helpers.js";

test("preflight and answers name the allowed origin, methods, headers and Content-Range", async () => {
  for (const origin of ["tessaro://app", "http://127.0.0.1:5173"]) {
    const pre = await raw("/rest/v1/members", {
      method: "OPTIONS",
      apikey: null,
      headers: {
        Origin: origin,
        "Access-Control-Request-Method": "PATCH",
        "Access-Control-Request-Headers":
          "apikey,authorization,content-type,prefer,x-client-info,x-checkin-id,x-checkin-pin",
      },
    });
    assert.ok(pre.status === 204 || pre.status === 200, origin);
    assert.equal(pre.headers.get("access-control-allow-origin"), origin);
    for (const h of [
      "apikey",
      "authorization",
      "content-type",
      "prefer",
      "accept-profile",
      "content-profile",
      "x-client-info",
      "x-retry-count",
      "x-checkin-id",
      "x-checkin-pin",
    ]) {
      assert.ok(
        pre.headers.get("access-control-allow-headers").includes(h),
        `${origin} allows ${h}`,
      );
    }
    assert.ok(pre.headers.get("access-control-allow-methods").includes("PATCH"));
    const get = await raw("/rest/v1/events?select=id&limit=1", { headers: { Origin: origin } });
    assert.equal(get.status, 200);
    assert.equal(get.headers.get("access-control-allow-origin"), origin);
    assert.match(get.headers.get("access-control-expose-headers"), /Content-Range/);
  }
  const foreign = await raw("/rest/v1/members", {
    method: "OPTIONS",
    apikey: null,
    headers: { Origin: "http://evil.example", "Access-Control-Request-Method": "GET" },
  });
  assert.equal(foreign.headers.get("access-control-allow-origin"), null);
  const error = await raw("/rest/v1/nope", { headers: { Origin: "tessaro://app" } });
  assert.equal(error.status, 404);
  assert.equal(
    error.headers.get("access-control-allow-origin"),
    "tessaro://app",
    "errors are readable by the app too",
  );
});

test('a gateway that is down gives a "fetch" error, never a crash', async () => {
  const gone = await startGateway();
  await gone.stop();
  const c = client(gone.url);
  // The library retries reads with back-off; one attempt shows the same error.
  const read = await c.from("events").select("id").limit(1).retry(false);
  assert.ok(read.error);
  assert.match(read.error.message, /fetch/);
  const count = await c.from("members").select("*", { count: "exact", head: true }).retry(false);
  assert.ok(count.error);
  assert.equal(count.count, null);
  const signIn = await c.auth.signInWithPassword({ email: "a@b.de", password: "geheim-123" });
  assert.ok(signIn.error);
  assert.match(signIn.error.message, /fetch/i);
});

test("shutdown lets running requests finish and exits cleanly", async () => {
  const gw = await startGateway();
  const c = client(gw.url);
  const inflight = Array.from({ length: 20 }, () =>
    c.from("events").select("id").limit(1).retry(false),
  );
  await new Promise((r) => setTimeout(r, 5));
  gw.child.kill("SIGTERM");
  const results = await Promise.all(inflight);
  for (const r of results) {
    // Each request either completed or was never accepted; none is cut off half-way.
    assert.ok(r.error === null || /fetch/.test(r.error.message), r.error?.message);
  }
  const { code } = await gw.exited;
  assert.equal(code, 0);
  assert.match(gw.log(), /"event":"shutdown"/);
});

test("the access log holds no tokens, passwords or PINs", async () => {
  const office = await newOffice({ members: 1 });
  const session = (await office.client.auth.getSession()).data.session;
  const { key, door } = await openDoor(office.event);
  await must(door.from("events").select("id").eq("id", office.event.id).single());
  const log = readFileSync(`${DATA_DIR}/gateway.log`, "utf8");
  assert.match(log, /"path":"\/rest\/v1\/events"/);
  assert.match(log, /"path":"\/rest\/v1\/rpc\/open_checkin"/);
  for (const secret of [
    session.access_token,
    session.refresh_token,
    PUBLISHABLE_KEY,
    "geheim-123",
    office.event.checkin_pin + "&",
    `eq.${office.event.checkin_pin}`,
    `"${office.event.checkin_pin}"`,
    key,
  ]) {
    assert.ok(!log.includes(secret), `log must not contain ${secret.slice(0, 12)}…`);
  }
});

test("a database outage answers 503 in the hosted shape, and the gateway recovers", async () => {
  const tool = new URL("../../backend/cluster/tessaro-cluster", import.meta.url).pathname;
  const db = process.env.GATEWAY_DB_DIR;
  const c = client();
  assert.equal((await c.from("events").select("id").limit(1)).error, null);
  execFileSync(tool, ["stop", db]);
  try {
    const down = await raw("/rest/v1/events?select=id&limit=1");
    assert.equal(down.status, 503);
    assert.equal(down.json.code, "PGRST001");
    const signIn = await c.auth.signInWithPassword({ email: "a@b.de", password: "geheim-123" });
    assert.ok(signIn.error);
  } finally {
    execFileSync(tool, ["start", db]);
  }
  for (let i = 0; i < 10; i++) {
    const again = await c.from("events").select("id").limit(1).retry(false);
    assert.equal(again.error, null, `request ${i} after the restart: ${again.error?.message}`);
  }
});

test("the installation secret is private and the publishable key is an anon key signed with it", async () => {
  const { statSync } = await import("node:fs");
  const { createHmac } = await import("node:crypto");
  const secretPath = `${DATA_DIR}/gateway/jwt-secret`;
  assert.equal(statSync(secretPath).mode & 0o777, 0o600);
  const secret = readFileSync(secretPath, "utf8").trim();
  assert.ok(secret.length >= 32);
  const [header, payload, signature] = PUBLISHABLE_KEY.split(".");
  assert.equal(
    createHmac("sha256", secret).update(`${header}.${payload}`).digest("base64url"),
    signature,
  );
  assert.equal(JSON.parse(Buffer.from(payload, "base64url")).role, "anon");
  assert.equal(readFileSync(`${DATA_DIR}/gateway/publishable-key`, "utf8").trim(), PUBLISHABLE_KEY);
  assert.ok(
    !readFileSync(`${DATA_DIR}/gateway.log`, "utf8").includes(secret),
    "the secret never reaches the log",
  );
});
