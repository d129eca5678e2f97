// Requests meant to crash or stall the gateway: each gets its status in the hosted error
// shape, the gateway keeps serving, and nothing in the database changes.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import net from "node:net";
import { gzipSync } from "node:zlib";
import {
  client,
  newOffice,
  must,
  openDoor,
  startGateway,
  sleep,
  BACKEND_URL,
  PUBLISHABLE_KEY,
} from "./helpers.js";

const deep = (levels, open = "[", close = "]") => open.repeat(levels) + close.repeat(levels);
const restShape = ["code", "details", "hint", "message"];
const authShape = ["code", "error_code", "msg"];

let office;
let token;

before(async () => {
  office = await newOffice({ members: 2 });
  token = (await office.client.auth.getSession()).data.session.access_token;
});

async function snapshot() {
  const org = office.org.id;
  const members = await must(
    office.client.from("members").select("*").eq("organization_id", org).order("id"),
  );
  const categories = await must(
    office.client.from("member_categories").select("*").eq("organization_id", org).order("id"),
  );
  return JSON.stringify({ members, categories });
}

async function stillServes(url, name) {
  const c = client(url);
  const { error } = await c.auth.signInWithPassword({
    email: office.email,
    password: "geheim-123",
  });
  assert.equal(error, null, `${name}: sign-in afterwards`);
  const read = await c.from("members").select("id").eq("organization_id", office.org.id);
  assert.equal(read.error, null, `${name}: read afterwards`);
  assert.equal(read.data.length, office.members.length, name);
}

function parseResponse(buffer) {
  const text = buffer.toString("latin1");
  const end = text.indexOf("\r\n\r\n");
  if (end < 0) return null;
  const [statusLine, ...lines] = text.slice(0, end).split("\r\n");
  const headers = {};
  for (const line of lines) {
    const colon = line.indexOf(":");
    headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
  }
  const length = Number(headers["content-length"] ?? 0);
  const body = buffer.subarray(end + 4);
  if (body.length < length) return null;
  const bodyText = body.subarray(0, length).toString("utf8");
  let json = null;
  try {
    json = JSON.parse(bodyText);
  } catch {
    /* not JSON */
  }
  return { status: Number(statusLine.split(" ")[1]), headers, text: bodyText, json };
}

// One request over its own connection. `parts` are strings or Buffers to send in order;
// a number pauses that many milliseconds. Sending stops once the answer is complete.
function exchange(url, parts) {
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    const socket = net.connect(Number(port), hostname);
    const received = [];
    let answer = null;
    const finish = () => {
      socket.destroy();
      const parsed = answer ?? parseResponse(Buffer.concat(received));
      if (parsed) resolve(parsed);
      else reject(new Error(`no complete answer: ${Buffer.concat(received).toString("latin1")}`));
    };
    socket.on("data", (d) => {
      received.push(d);
      answer = parseResponse(Buffer.concat(received));
      if (answer) finish();
    });
    socket.on("close", finish);
    socket.on("error", () => {});
    const closed = new Promise((r) => socket.once("close", r));
    (async () => {
      for (const part of parts) {
        if (answer || socket.destroyed) return;
        if (typeof part === "number") await sleep(part);
        else if (!socket.write(part))
          await Promise.race([closed, new Promise((r) => socket.once("drain", r))]);
      }
    })();
  });
}

function head(method, path, headers = {}) {
  const all = {
    Host: "127.0.0.1",
    apikey: PUBLISHABLE_KEY,
    Authorization: `Bearer ${token}`,
    ...headers,
  };
  const lines = Object.entries(all).map(([k, v]) => `${k}: ${v}`);
  return `${method} ${path} HTTP/1.1\r\n${lines.join("\r\n")}\r\n\r\n`;
}

function withBody(method, path, body, headers = {}) {
  const bytes = Buffer.isBuffer(body) ? body : Buffer.from(body);
  return [
    head(method, path, {
      "Content-Type": "application/json",
      "Content-Length": bytes.length,
      ...headers,
    }),
    bytes,
  ];
}

function chunked(method, path, totalBytes, headers = {}) {
  const chunk = Buffer.alloc(64 * 1024, "a");
  const parts = [
    head(method, path, {
      "Content-Type": "application/json",
      "Transfer-Encoding": "chunked",
      ...headers,
    }),
  ];
  for (let sent = 0; sent < totalBytes; sent += chunk.length)
    parts.push(`${chunk.length.toString(16)}\r\n`, chunk, "\r\n");
  parts.push("0\r\n\r\n");
  return parts;
}

function check(c, r) {
  assert.equal(r.status, c.status, `${c.name}: ${r.text.slice(0, 300)}`);
  assert.ok(r.json, `${c.name}: JSON answer`);
  if (c.auth) {
    assert.deepEqual(Object.keys(r.json).sort(), authShape, c.name);
    assert.equal(r.json.code, c.status, c.name);
    assert.equal(r.json.error_code, c.code, c.name);
  } else {
    assert.deepEqual(Object.keys(r.json).sort(), restShape, c.name);
    assert.equal(r.json.code, c.code, c.name);
  }
}

test("hostile requests get their status and error shape, and the gateway keeps serving", async () => {
  const before = await snapshot();
  const org = office.org.id;
  const deepArray = deep(100_000);
  const b64 = (s) => Buffer.from(s).toString("base64url");
  const deepToken = `${b64('{"alg":"HS256","typ":"JWT"}')}.${b64(deep(2500))}.c2ln`;
  const manyHeaders = Object.fromEntries(
    Array.from({ length: 300 }, (_, i) => [`x-extra-${i}`, "v"]),
  );
  const signup = (data) => `{"email":"tief@verein.example","password":"geheim-123","data":${data}}`;
  const cases = [
    {
      name: "deep arrays on a REST insert",
      parts: withBody("POST", "/rest/v1/member_categories", deepArray),
      status: 400,
      code: "PGRST102",
    },
    {
      name: "deep objects on a REST update",
      parts: withBody(
        "PATCH",
        `/rest/v1/members?organization_id=eq.${org}`,
        `{"first_name":"x","notes":${deep(50_000, '{"a":', "}")}}`,
      ),
      status: 400,
      code: "PGRST102",
    },
    {
      name: "deep function argument",
      parts: withBody("POST", "/rest/v1/rpc/generate_event_code", `{"length":${deepArray}}`),
      status: 400,
      code: "PGRST102",
    },
    {
      name: "deep sign-up data",
      parts: withBody("POST", "/auth/v1/signup", signup(deepArray)),
      status: 400,
      auth: true,
      code: "bad_json",
    },
    {
      name: "deep password on sign-in",
      parts: withBody(
        "POST",
        "/auth/v1/token?grant_type=password",
        `{"email":"${office.email}","password":${deepArray}}`,
      ),
      status: 400,
      auth: true,
      code: "bad_json",
    },
    {
      name: "deep token payload",
      parts: [head("GET", "/rest/v1/members?select=id", { Authorization: `Bearer ${deepToken}` })],
      status: 401,
      code: "PGRST301",
    },
    {
      name: "chunked REST body over the limit",
      parts: chunked("POST", "/rest/v1/member_categories", 3 * 1024 * 1024),
      status: 413,
      code: "PGRST413",
    },
    {
      name: "chunked sign-up body over the limit",
      parts: chunked("POST", "/auth/v1/signup", 3 * 1024 * 1024),
      status: 413,
      auth: true,
      code: "request_too_large",
    },
    {
      name: "compressed body that unpacks beyond the limit",
      parts: withBody(
        "POST",
        "/rest/v1/member_categories",
        gzipSync(Buffer.alloc(20 * 1024 * 1024, " ")),
        { "Content-Encoding": "gzip" },
      ),
      status: 413,
      code: "PGRST413",
    },
    {
      name: "chunked body to no route",
      parts: chunked("POST", "/nowhere", 3 * 1024 * 1024),
      status: 404,
      code: undefined,
      shape: ["message"],
    },
    {
      name: "very many headers",
      parts: [head("GET", "/rest/v1/members?select=id", manyHeaders)],
      status: 431,
      code: "PGRST431",
    },
    {
      name: "one huge header",
      parts: [head("GET", "/rest/v1/members?select=id", { "x-huge": "a".repeat(20_000) })],
      status: 431,
      code: "PGRST431",
    },
    {
      name: "very many headers on the Auth API",
      parts: [head("GET", "/auth/v1/user", manyHeaders)],
      status: 431,
      auth: true,
      code: "request_headers_too_large",
    },
    {
      name: "endless head",
      parts: [
        "GET /rest/v1/members HTTP/1.1\r\n",
        ...Array.from({ length: 100 }, (_, i) => `x-line-${i}: ${"b".repeat(1000)}\r\n`),
      ],
      status: 431,
      code: "PGRST431",
    },
    {
      name: "very long URI",
      parts: [head("GET", `/rest/v1/members?select=id&last_name=eq.${"a".repeat(10_000)}`)],
      status: 414,
      code: "PGRST414",
    },
  ];
  for (const c of cases) {
    const r = await exchange(BACKEND_URL, c.parts).catch((e) => assert.fail(`${c.name}: ${e}`));
    if (c.shape) {
      assert.equal(r.status, c.status, c.name);
      assert.deepEqual(Object.keys(r.json), c.shape, c.name);
    } else {
      check(c, r);
    }
    await stillServes(BACKEND_URL, c.name);
  }
  assert.equal(await snapshot(), before);
  // The refused sign-up left no account behind.
  const signIn = await client().auth.signInWithPassword({
    email: "tief@verein.example",
    password: "geheim-123",
  });
  assert.equal(signIn.error?.code, "invalid_credentials");
});

test("a request trickling in past the deadline is answered and frees its worker", async () => {
  const gw = await startGateway(["--request-deadline-seconds", "2"]);
  try {
    const before = await snapshot();
    const trickle = (n) => Array.from({ length: n }, () => [300, "a"]).flat();
    const cases = [
      {
        name: "slow body",
        parts: [
          head("POST", "/rest/v1/member_categories", {
            "Content-Type": "application/json",
            "Content-Length": 100,
          }),
          ...trickle(100),
        ],
        status: 408,
        code: "PGRST408",
      },
      {
        name: "slow chunked sign-in",
        parts: [
          head("POST", "/auth/v1/token?grant_type=password", {
            "Content-Type": "application/json",
            "Transfer-Encoding": "chunked",
          }),
          ...Array.from({ length: 100 }, () => [300, "1\r\na\r\n"]).flat(),
        ],
        status: 408,
        auth: true,
        code: "request_timeout",
      },
      {
        name: "slow head",
        parts: ["GET /rest/v1/members HTTP/1.1\r\nHost: 127.0.0.1\r\n", ...trickle(100)],
        status: 408,
        code: "PGRST408",
      },
      {
        name: "slow request line",
        parts: ["GET /rest/v1/", ...trickle(100)],
        status: 408,
        code: "PGRST408",
      },
    ];
    // All at once: each holds a worker until its deadline.
    const answers = await Promise.all(cases.map((c) => exchange(gw.url, c.parts)));
    cases.forEach((c, i) => check(c, answers[i]));
    await stillServes(gw.url, "after slow requests");
    assert.equal(await snapshot(), before);
    assert.equal(gw.child.exitCode, null, "the gateway still runs");
  } finally {
    await gw.stop();
  }
});

test("a call whose one answer is over --max-response-bytes is refused and its change undone", async () => {
  // The call and its commit go to the database together; the size is checked there.
  const own = await newOffice({ members: 1 });
  const [member] = own.members;
  await must(
    own.client
      .from("members")
      .update({ first_name: "Sehr lang ".repeat(120) })
      .eq("id", member.id),
  );
  const gw = await startGateway(["--max-response-bytes", "1024"]);
  try {
    const { door } = await openDoor(own.event, gw.url);
    const presence = () =>
      must(own.client.from("checkins").select("*").eq("event_id", own.event.id).order("id"));
    const before = JSON.stringify(await presence());
    const toggle = () =>
      door.rpc("toggle_checkin_by_member_number", {
        p_event_id: own.event.id,
        p_member_number: member.member_number,
      });
    const refused = await toggle();
    assert.equal(refused.status, 500);
    assert.equal(refused.error.code, "PGRST500");
    assert.match(refused.error.details, /1024 bytes/);
    assert.equal(JSON.stringify(await presence()), before, "the check-in was undone");

    await must(own.client.from("members").update({ first_name: "Kurz" }).eq("id", member.id));
    const served = await must(toggle());
    assert.equal(served.success, true);
    assert.equal(served.first_name, "Kurz");
    assert.equal((await presence()).filter((c) => c.member_id === member.id).length, 1);
  } finally {
    await gw.stop();
  }
});

test("an answer over --max-response-bytes is refused and its change rolled back", async () => {
  const gw = await startGateway(["--max-response-bytes", "1024"]);
  try {
    const c = client(gw.url);
    await must(c.auth.signInWithPassword({ email: office.email, password: "geheim-123" }));
    const before = await snapshot();
    const rows = Array.from({ length: 30 }, (_, i) => ({
      organization_id: office.org.id,
      name: `Gruppe ${i} ${"x".repeat(40)}`,
      voting_right_type: "none",
      color: "#64748B",
    }));
    const insert = await c.from("member_categories").insert(rows).select("*");
    assert.equal(insert.status, 500);
    assert.equal(insert.error.code, "PGRST500");
    assert.match(insert.error.details, /1024 bytes/);
    assert.equal(await snapshot(), before, "the insert was rolled back");

    const read = await c
      .from("members")
      .select("*,organizations(*),member_categories(*)")
      .eq("organization_id", office.org.id);
    assert.equal(read.status, 500);
    assert.equal(read.error.code, "PGRST500");
    assert.ok(read.error.hint);

    const small = await c.from("members").select("id").eq("organization_id", office.org.id);
    assert.equal(small.error, null, "small answers still pass");
    assert.equal(small.data.length, office.members.length);
  } finally {
    await gw.stop();
  }
});

// One connection spoken to step by step: what arrived so far, and a wait for more.
function conversation(url) {
  const { hostname, port } = new URL(url);
  const socket = net.connect(Number(port), hostname);
  let received = Buffer.alloc(0);
  let check = () => {};
  socket.on("data", (d) => {
    received = Buffer.concat([received, d]);
    check();
  });
  socket.on("error", () => {});
  return {
    send: (data) => socket.write(data),
    // Resolves once `done(received)` holds; a missing answer fails instead of hanging.
    until: (done, what) =>
      new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`${what}: ${received}`)), 10_000);
        check = () => {
          if (!done(received)) return;
          clearTimeout(timer);
          resolve(received);
        };
        socket.once("close", () => check());
        check();
      }),
    close: () => socket.destroy(),
  };
}

// The answers in `buffer` one after the other, as far as they are complete.
function answersIn(buffer) {
  const answers = [];
  let rest = buffer;
  for (let answer; (answer = parseResponse(rest));) {
    answers.push(answer);
    const headEnd = rest.indexOf("\r\n\r\n") + 4;
    rest = rest.subarray(headEnd + Number(answer.headers["content-length"] ?? 0));
  }
  return answers;
}

test("the gateway's answers reach the client whole and when it needs them", async () => {
  // A client that asks before sending its body gets the go-ahead without sending it.
  const asking = conversation(BACKEND_URL);
  try {
    const body = JSON.stringify({ email: office.email, password: "falsch-geraten" });
    asking.send(
      head("POST", "/auth/v1/token?grant_type=password", {
        "Content-Type": "application/json",
        "Content-Length": Buffer.byteLength(body),
        Expect: "100-continue",
      }),
    );
    const interim = await asking.until((b) => b.includes("\r\n\r\n"), "no go-ahead");
    assert.match(interim.toString("latin1"), /^HTTP\/1\.1 100 Continue\r\n\r\n$/);
    asking.send(body);
    const after = await asking.until(
      (b) => parseResponse(b.subarray(interim.length)) !== null,
      "no answer after the body",
    );
    const answer = parseResponse(after.subarray(interim.length));
    assert.equal(answer.status, 400);
    assert.equal(answer.json.error_code, "invalid_credentials");
  } finally {
    asking.close();
  }

  // Requests sent back to back on one connection are each answered, in order, the large one
  // (more than the gateway holds back for one send) as whole as the small ones.
  const big = await newOffice({ members: 0 });
  const rows = Array.from({ length: 300 }, (_, i) => ({
    organization_id: big.org.id,
    first_name: `Vorname${i}`,
    last_name: `Nachname${i}`,
    member_number: `G${String(i).padStart(4, "0")}`,
  }));
  await must(big.client.from("members").insert(rows));
  const bigToken = (await big.client.auth.getSession()).data.session.access_token;
  const list = (select) =>
    head(
      "GET",
      `/rest/v1/members?select=${select}&organization_id=eq.${big.org.id}&order=member_number`,
      {
        Authorization: `Bearer ${bigToken}`,
      },
    );
  const eager = conversation(BACKEND_URL);
  try {
    eager.send(list("id") + list("*") + list("member_number"));
    const all = await eager.until((b) => answersIn(b).length === 3, "not every answer");
    const [ids, whole, numbers] = answersIn(all);
    assert.deepEqual([ids.status, whole.status, numbers.status], [200, 200, 200]);
    assert.equal(ids.json.length, 300);
    assert.ok(whole.text.length > 32 * 1024, `a large answer (${whole.text.length} bytes)`);
    assert.equal(whole.json.length, 300);
    assert.deepEqual(
      numbers.json.map((m) => m.member_number),
      rows.map((r) => r.member_number),
    );
  } finally {
    eager.close();
  }
});
