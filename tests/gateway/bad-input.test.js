// Hostile and broken requests: each is refused cleanly (status, hosted error shape,
// no SQL text) and nothing in the database changes.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { createHmac } from "node:crypto";
import { readFileSync } from "node:fs";
import { client, newOffice, must, raw, DATA_DIR, PUBLISHABLE_KEY } from "./helpers.js";

let office;
let token;
const secret = () => readFileSync(`${DATA_DIR}/gateway/jwt-secret`, "utf8").trim();
const b64 = (o) => Buffer.from(JSON.stringify(o)).toString("base64url");
const sign = (claims, key = secret(), header = { alg: "HS256", typ: "JWT" }) => {
  const input = `${b64(header)}.${b64(claims)}`;
  return `${input}.${createHmac("sha256", key).update(input).digest("base64url")}`;
};

async function snapshot() {
  const members = await must(
    office.client
      .from("members")
      .select("id,first_name,last_name,is_confirmed")
      .eq("organization_id", office.org.id)
      .order("id"),
  );
  const categories = await must(
    office.client
      .from("member_categories")
      .select("*")
      .eq("organization_id", office.org.id)
      .order("id"),
  );
  const orgs = await must(office.client.from("organizations").select("*").eq("id", office.org.id));
  return JSON.stringify({ members, categories, orgs });
}

before(async () => {
  office = await newOffice({ members: 2 });
  token = (await office.client.auth.getSession()).data.session.access_token;
});

test("injection and malformed REST requests are refused and change nothing", async () => {
  const before = await snapshot();
  const org = office.org.id;
  const auth = { Authorization: `Bearer ${token}` };
  const json = { ...auth, "Content-Type": "application/json" };
  const cases = [
    {
      name: "system catalog embed",
      path: "/rest/v1/members?select=*,pg_catalog.pg_authid(*)",
      status: 400,
      code: "PGRST100",
    },
    {
      name: "semicolon in select",
      path: "/rest/v1/members?select=id;drop%20table%20members",
      status: 400,
      code: "PGRST100",
    },
    {
      name: "embedding nested too deeply",
      path: "/rest/v1/members?select=" + "a(".repeat(40) + "*" + ")".repeat(40),
      status: 400,
      code: "PGRST100",
    },
    {
      name: "comment in select",
      path: "/rest/v1/members?select=id'--",
      status: 400,
      code: "PGRST100",
    },
    {
      name: "quote in filter column",
      path: "/rest/v1/members?last_name'=eq.x",
      status: 400,
      code: "PGRST100",
    },
    {
      name: "unknown filter column",
      path: "/rest/v1/members?password=eq.x",
      status: 400,
      code: "42703",
    },
    {
      name: "unknown operator",
      path: "/rest/v1/members?last_name=drop.x",
      status: 400,
      code: "PGRST100",
    },
    {
      name: "broken in list",
      path: "/rest/v1/members?id=in.(1);drop",
      status: 400,
      code: "PGRST100",
    },
    {
      name: "order injection",
      path: "/rest/v1/members?order=last_name;drop%20table%20members",
      status: 400,
      code: "PGRST100",
    },
    {
      name: "limit injection",
      path: "/rest/v1/members?limit=1;delete",
      status: 400,
      code: "PGRST100",
    },
    {
      name: "table name with semicolon",
      path: "/rest/v1/members%3Bdrop%20table%20members",
      status: 404,
      code: "PGRST205",
    },
    { name: "auth schema table", path: "/rest/v1/users", status: 404, code: "PGRST205" },
    {
      name: "other schema by profile",
      path: "/rest/v1/users",
      headers: { "Accept-Profile": "auth" },
      status: 406,
      code: "PGRST106",
    },
    {
      name: "malformed JSON",
      path: "/rest/v1/member_categories",
      method: "POST",
      body: '{"name": "x",',
      status: 400,
      code: "PGRST102",
    },
    {
      name: "JSON scalar body",
      path: "/rest/v1/member_categories",
      method: "POST",
      body: '"x"',
      status: 400,
      code: "PGRST102",
    },
    {
      name: "unknown body column",
      path: "/rest/v1/member_categories",
      method: "POST",
      body: JSON.stringify({ organization_id: org, name: "x", is_admin: true }),
      status: 400,
      code: "PGRST204",
    },
    {
      name: "update without filter",
      path: "/rest/v1/members",
      method: "PATCH",
      body: '{"last_name":"Alle"}',
      status: 400,
      code: "21000",
    },
    {
      name: "delete without filter",
      path: "/rest/v1/members",
      method: "DELETE",
      status: 400,
      code: "21000",
    },
    {
      name: "upsert",
      path: "/rest/v1/member_categories",
      method: "POST",
      headers: { Prefer: "resolution=merge-duplicates" },
      body: "{}",
      status: 400,
      code: "PGRST100",
    },
    {
      name: "huge body",
      path: "/rest/v1/member_categories",
      method: "POST",
      body: JSON.stringify({ organization_id: org, name: "x".repeat(2 * 1024 * 1024) }),
      status: 413,
    },
    {
      name: "rpc with extra argument",
      path: "/rest/v1/rpc/generate_event_code",
      method: "POST",
      body: '{"length":6,"sql":"drop"}',
      status: 404,
      code: "PGRST202",
    },
    {
      name: "rpc with injected value",
      path: "/rest/v1/rpc/generate_event_code",
      method: "POST",
      body: '{"length":"6); drop table members; --"}',
      status: 400,
      code: "22P02",
    },
  ];
  for (const c of cases) {
    const r = await raw(c.path, {
      method: c.method ?? "GET",
      headers: { ...(c.body ? json : auth), ...(c.headers ?? {}) },
      body: c.body,
    });
    assert.equal(r.status, c.status, `${c.name}: ${r.text.slice(0, 200)}`);
    if (c.code) {
      assert.equal(r.json.code, c.code, c.name);
      assert.deepEqual(Object.keys(r.json).sort(), ["code", "details", "hint", "message"], c.name);
    }
    assert.doesNotMatch(
      r.text,
      /SELECT|INSERT INTO|json_agg|pgrst_/,
      `${c.name}: no SQL in the answer`,
    );
  }
  const values = [
    `x'; DELETE FROM members; --`,
    `"quoted"`,
    `Nachname0' OR '1'='1`,
    `%27%3B--`,
    `\\'`,
  ];
  for (const v of values) {
    const r = await office.client.from("members").select("id").eq("last_name", v);
    assert.equal(r.error, null, v);
    assert.deepEqual(r.data, [], `value ${v} is compared, not executed`);
  }
  assert.equal(await snapshot(), before);
});

test("API keys and tokens: missing, malformed, forged, expired or foreign roles are refused", async () => {
  const before = await snapshot();
  const now = Math.floor(Date.now() / 1000);
  const claims = {
    sub: office.user.id,
    role: "authenticated",
    aud: "authenticated",
    exp: now + 600,
  };
  const body = JSON.stringify({ organization_id: office.org.id, name: "Eindringling" });
  const cases = [
    { name: "no apikey", apikey: null, status: 401, message: /No API key/ },
    {
      name: "foreign apikey",
      apikey: sign({ role: "anon" }, "x".repeat(64)),
      status: 401,
      message: /Invalid API key/,
    },
    { name: "malformed token", bearer: "abc", status: 401, code: "PGRST301" },
    { name: "wrong secret", bearer: sign(claims, "y".repeat(64)), status: 401, code: "PGRST301" },
    {
      name: "alg none",
      bearer: `${b64({ alg: "none", typ: "JWT" })}.${b64(claims)}.`,
      status: 401,
      code: "PGRST301",
    },
    {
      name: "alg HS512 header",
      bearer: sign(claims, secret(), { alg: "HS512", typ: "JWT" }),
      status: 401,
      code: "PGRST301",
    },
    { name: "expired", bearer: sign({ ...claims, exp: now - 10 }), status: 401, code: "PGRST303" },
    {
      name: "database superuser role",
      bearer: sign({ ...claims, role: "tessaro_admin" }),
      status: 401,
      code: "PGRST301",
    },
    {
      name: "auth admin role",
      bearer: sign({ ...claims, role: "tessaro_auth_admin" }),
      status: 401,
      code: "PGRST301",
    },
    {
      name: "tampered payload",
      bearer:
        token.split(".")[0] +
        "." +
        b64({ ...claims, role: "service_role" }) +
        "." +
        token.split(".")[2],
      status: 401,
      code: "PGRST301",
    },
  ];
  for (const c of cases) {
    const headers = { "Content-Type": "application/json" };
    if (c.bearer) headers.Authorization = `Bearer ${c.bearer}`;
    const r = await raw("/rest/v1/member_categories", {
      method: "POST",
      headers,
      body,
      apikey: c.apikey === undefined ? PUBLISHABLE_KEY : c.apikey,
    });
    assert.equal(r.status, c.status, `${c.name}: ${r.text}`);
    if (c.code) assert.equal(r.json.code, c.code, c.name);
    if (c.message) assert.match(r.json.message, c.message, c.name);
  }
  const user = await raw("/auth/v1/user", {
    headers: {
      Authorization: `Bearer ${sign({ ...claims, session_id: "00000000-0000-0000-0000-000000000000" }, "z".repeat(64))}`,
    },
  });
  assert.equal(user.status, 403);
  assert.equal(await snapshot(), before);
});

test("Auth API refuses broken bodies and injection attempts", async () => {
  const cases = [
    { path: "/auth/v1/token?grant_type=password", body: '{"email":', status: 400 },
    {
      path: "/auth/v1/token?grant_type=password",
      body: JSON.stringify({ email: "' OR 1=1 --", password: "' OR '1'='1" }),
      status: 400,
    },
    {
      path: "/auth/v1/token?grant_type=password",
      body: JSON.stringify({ email: office.email, password: { $ne: 1 } }),
      status: 400,
    },
    { path: "/auth/v1/token?grant_type=magic", body: "{}", status: 400 },
    {
      path: "/auth/v1/token?grant_type=refresh_token",
      body: JSON.stringify({ refresh_token: "x' OR '1'='1" }),
      status: 400,
    },
    { path: "/auth/v1/signup", body: "[]", status: 400 },
  ];
  for (const c of cases) {
    const r = await raw(c.path, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: c.body,
    });
    assert.equal(r.status, c.status, `${c.path} ${c.body}: ${r.text}`);
    assert.equal(typeof r.json.msg, "string");
  }
  const still = await client().auth.signInWithPassword({
    email: office.email,
    password: "geheim-123",
  });
  assert.equal(still.error, null);
});
