// Sessions as REST sees them: a sign-out or password change ends the other tokens at once,
// and expired sessions are deleted.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHmac } from "node:crypto";
import { readFileSync } from "node:fs";
import {
  client,
  signedInClient,
  password,
  raw,
  startGateway,
  sleep,
  must,
  BACKEND_URL,
  DATA_DIR,
} from "./helpers.js";

// Looks every session up on each request, so nothing here waits for a cache to expire;
// sign-outs go through the main gateway, which this one learns only from the database.
let uncached;
before(async () => {
  uncached = await startGateway(["--session-cache-ms", "0"]);
});
after(async () => {
  await uncached?.stop();
});

const secret = () => readFileSync(`${DATA_DIR}/gateway/jwt-secret`, "utf8").trim();
const b64 = (o) => Buffer.from(JSON.stringify(o)).toString("base64url");
const sign = (claims) => {
  const input = `${b64({ alg: "HS256", typ: "JWT" })}.${b64(claims)}`;
  return `${input}.${createHmac("sha256", secret()).update(input).digest("base64url")}`;
};
const claimsOf = (token) => JSON.parse(Buffer.from(token.split(".")[1], "base64url"));

async function restStatus(url, token) {
  const r = await raw("/rest/v1/member_categories?select=id", {
    url,
    headers: { Authorization: `Bearer ${token}` },
  });
  return r;
}

// One user signed in on three devices.
async function threeDevices() {
  const { client: first, email, session } = await signedInClient();
  const devices = [{ client: first, token: session.access_token }];
  for (let i = 0; i < 2; i++) {
    const c = client();
    const s = await must(c.auth.signInWithPassword({ email, password }));
    devices.push({ client: c, token: s.session.access_token });
  }
  return devices;
}

test("sign-out ends REST access of the ended sessions at once, on every gateway", async () => {
  const cases = [
    { scope: "global", alive: [false, false, false] },
    { scope: "local", alive: [false, true, true] },
    { scope: "others", alive: [true, false, false] },
  ];
  for (const k of cases) {
    const devices = await threeDevices();
    // Seen as live before, so a cached answer would still let them in.
    for (const url of [BACKEND_URL, uncached.url])
      for (const d of devices) assert.equal((await restStatus(url, d.token)).status, 200);

    assert.equal((await devices[0].client.auth.signOut({ scope: k.scope })).error, null);
    for (const url of [BACKEND_URL, uncached.url]) {
      for (const [i, d] of devices.entries()) {
        const r = await restStatus(url, d.token);
        const where = `${k.scope}, device ${i}, ${url === BACKEND_URL ? "main" : "uncached"}`;
        if (k.alive[i]) {
          assert.equal(r.status, 200, where);
          continue;
        }
        assert.equal(r.status, 401, where);
        assert.equal(r.json.code, "PGRST301", where);
        assert.match(r.json.message, /Session from session_id claim in JWT does not exist/, where);
      }
    }
  }
});

test("through the client library a signed-out token gets an error, not rows", async () => {
  const devices = await threeDevices();
  await devices[1].client.auth.signOut({ scope: "others" });
  const { data, error, status } = await devices[0].client.from("member_categories").select("id");
  assert.equal(status, 401);
  assert.equal(data, null);
  assert.equal(error.code, "PGRST301");
});

test("a password change ends the other sessions and keeps the current one", async () => {
  const [current, other] = await threeDevices();
  const otherSession = (await other.client.auth.getSession()).data.session;
  assert.equal((await current.client.auth.updateUser({ password: "neues-geheimnis" })).error, null);

  assert.equal((await restStatus(uncached.url, current.token)).status, 200);
  assert.equal((await current.client.auth.getUser()).error, null);
  assert.equal((await current.client.auth.refreshSession()).error, null, "current renews");

  assert.equal((await restStatus(uncached.url, other.token)).status, 401);
  assert.equal((await restStatus(BACKEND_URL, other.token)).status, 401);
  const renew = await client().auth.refreshSession({
    refresh_token: otherSession.refresh_token,
  });
  assert.ok(renew.error, "the other device cannot renew either");
});

test("tokens naming a malformed or foreign session are refused, never a server error", async () => {
  const { session } = await signedInClient();
  const { session: stranger } = await signedInClient();
  const mine = claimsOf(session.access_token);
  const foreign = claimsOf(stranger.access_token).session_id;
  const cases = [
    {
      name: "malformed session",
      claims: { session_id: "x' or '1'='1" },
      rest: 401,
      auth: 403,
      code: "session_not_found",
    },
    {
      name: "session of another user",
      claims: { session_id: foreign },
      rest: 401,
      auth: 403,
      code: "session_not_found",
    },
    {
      name: "malformed user",
      claims: { sub: "nobody" },
      rest: 401,
      auth: 403,
      code: "user_not_found",
    },
    {
      name: "no session at all",
      claims: { session_id: undefined },
      rest: 200,
      auth: 403,
      code: "session_not_found",
    },
  ];
  for (const k of cases) {
    const token = sign({ ...mine, ...k.claims });
    const rest = await restStatus(uncached.url, token);
    assert.equal(rest.status, k.rest, `${k.name}: ${rest.text}`);
    const user = await raw("/auth/v1/user", { headers: { Authorization: `Bearer ${token}` } });
    assert.equal(user.status, k.auth, k.name);
    assert.equal(user.json.error_code, k.code, k.name);
  }
});

test("expired sessions and their refresh tokens are deleted by the cleanup", async () => {
  // Kept last: this gateway deletes every session of the shared database older than 2 s.
  const short = await startGateway([
    "--session-timeout-seconds",
    "1",
    "--jwt-expiry",
    "1",
    "--cleanup-interval-seconds",
    "1",
  ]);
  try {
    const c = client(short.url);
    const { session, user } = await signedInClient(short.url);
    const rotated = await client(short.url).auth.refreshSession({
      refresh_token: session.refresh_token,
    });
    assert.equal(rotated.error, null);
    const sessionId = claimsOf(session.access_token).session_id;
    const tool = new URL("../../backend/cluster/tessaro-cluster", import.meta.url).pathname;
    const count = (sql) =>
      Number(
        execFileSync(tool, ["psql", process.env.GATEWAY_DB_DIR, "-tAc", sql], {
          encoding: "utf8",
        }).trim(),
      );
    const rows = () =>
      count(
        `select (select count(*) from auth.sessions where id = '${sessionId}') +
                (select count(*) from auth.refresh_tokens where session_id = '${sessionId}')`,
      );
    assert.equal(rows(), 3, "one session, a rotated and a current refresh token");
    let left = rows();
    for (let i = 0; i < 40 && left > 0; i++) {
      await sleep(250);
      left = rows();
    }
    assert.equal(left, 0, "session and refresh tokens deleted");
    assert.equal(count(`select count(*) from auth.users where id = '${user.id}'`), 1);
    const renew = await c.auth.refreshSession({
      refresh_token: rotated.data.session.refresh_token,
    });
    assert.match(renew.error.message, /Refresh Token Not Found/);
  } finally {
    await short.stop();
  }
});
