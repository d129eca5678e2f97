// Shared fixture: the gateway started by tests/suites/30-gateway.sh, clients of the
// real backend library, and offices (user + organization) built through the API itself.
import { createClient } from "@supabase/supabase-js";
import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { randomUUID } from "node:crypto";
import net from "node:net";
import ws from "ws";

export const BACKEND_URL = process.env.BACKEND_URL;
export const PUBLISHABLE_KEY = process.env.PUBLISHABLE_KEY;
export const DATA_DIR = process.env.GATEWAY_DATA_DIR;
if (!BACKEND_URL || !PUBLISHABLE_KEY || !DATA_DIR) {
  throw new Error(
    "BACKEND_URL, PUBLISHABLE_KEY and GATEWAY_DATA_DIR must be set (see tests/suites/30-gateway.sh)",
  );
}

export function client(url = BACKEND_URL, options = {}) {
  return createClient(url, PUBLISHABLE_KEY, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: ws },
    ...options,
  });
}

export const password = "geheim-123";
export const uniqueEmail = (tag = "user") => `${tag}-${randomUUID().slice(0, 8)}@verein.example`;

export async function signedInClient(url = BACKEND_URL) {
  const c = client(url);
  const email = uniqueEmail();
  const { data, error } = await c.auth.signUp({ email, password, options: { data: {} } });
  if (error) throw error;
  return { client: c, email, user: data.user, session: data.session };
}

// A signed-in user with an organization, two categories, members and a running event.
export async function newOffice({ members = 3 } = {}) {
  const { client: c, user, email } = await signedInClient();
  const org = await must(
    c
      .from("organizations")
      .insert({ name: "Verein " + email, slug: "v-" + randomUUID().slice(0, 8), industry: "Sport" })
      .select("*")
      .single(),
  );
  await must(
    c
      .from("organization_members")
      .insert({ organization_id: org.id, user_id: user.id, role: "org_admin" }),
  );
  const categories = await must(
    c
      .from("member_categories")
      .insert([
        { organization_id: org.id, name: "Aktiv", voting_right_type: "full", color: "#16A34A" },
        { organization_id: org.id, name: "Gast", voting_right_type: "none", color: "#64748B" },
      ])
      .select("*")
      .order("name"),
  );
  const rows = [];
  for (let i = 0; i < members; i++) {
    const number = await must(c.rpc("generate_member_number", { org_id: org.id }));
    rows.push({
      organization_id: org.id,
      first_name: `Vorname${i}`,
      last_name: `Nachname${i}`,
      member_number: number,
      category_id: i === 0 ? null : categories[i % 2].id,
      is_active: true,
      is_confirmed: true,
    });
  }
  const memberRows = rows.length
    ? await must(c.from("members").insert(rows).select("*").order("last_name"))
    : [];
  const codes = [];
  for (const length of [6, 6, 4, 6, 4])
    codes.push(await must(c.rpc("generate_event_code", { length })));
  const event = await must(
    c
      .from("events")
      .insert({
        organization_id: org.id,
        name: "Mitgliederversammlung",
        event_date: "2026-03-22T19:00:00+01:00",
        quorum_percentage: 50,
        quorum_plus_one: false,
        member_count: members,
        status: "running",
        is_active: true,
        event_code: codes[0],
        board_id: codes[1],
        board_pin: codes[2],
        checkin_id: codes[3],
        checkin_pin: codes[4],
      })
      .select("*")
      .single(),
  );
  return { client: c, user, email, org, categories, members: memberRows, event };
}

export async function must(promise) {
  const { data, error } = await promise;
  if (error) throw new Error(`${error.code ?? ""} ${error.message}`);
  return data;
}

// The door: open_checkin trades a running event's check-in ID and PIN for a door key.
export function doorClient(doorKey, url = BACKEND_URL) {
  return client(url, { global: { headers: { "x-checkin-key": doorKey } } });
}

export async function openDoor(event, url = BACKEND_URL) {
  const opened = await must(
    client(url).rpc("open_checkin", {
      p_checkin_id: event.checkin_id,
      p_checkin_pin: event.checkin_pin,
    }),
  );
  return { key: opened.key, door: doorClient(opened.key, url) };
}

// Raw HTTP for what the library never sends (forged tokens, broken bodies).
export async function raw(
  path,
  { method = "GET", headers = {}, body, apikey = PUBLISHABLE_KEY, url = BACKEND_URL } = {},
) {
  const h = { ...headers };
  if (apikey !== null) h.apikey = apikey;
  const res = await fetch(url + path, { method, headers: h, body });
  const text = await res.text();
  let json = null;
  try {
    json = text ? JSON.parse(text) : null;
  } catch {
    /* not JSON */
  }
  return { status: res.status, headers: res.headers, text, json };
}

export function outboxMessages() {
  const dir = `${DATA_DIR}/gateway/outbox`;
  let names = [];
  try {
    names = readdirSync(dir).sort();
  } catch {
    return [];
  }
  return names.map((name) => readFileSync(`${dir}/${name}`, "utf8"));
}

export function linkFor(address) {
  const message = outboxMessages()
    .reverse()
    .find((m) => m.startsWith(`An: ${address}\n`));
  if (!message) return null;
  return message.match(/https?:\/\/\S+/)[0];
}

export async function freePort(host = "127.0.0.1") {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, host, () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on("error", reject);
  });
}

function clusterEnv() {
  const env = {};
  for (const line of readFileSync(
    `${process.env.GATEWAY_DB_DIR ?? DATA_DIR + "/db"}/cluster.env`,
    "utf8",
  ).split("\n")) {
    const m = line.match(/^([A-Z_]+)=(.*)$/);
    if (m) env[m[1]] = m[2];
  }
  return env;
}

// A second gateway on the same cluster and data folder (same secret), with its own settings.
// `dataDir` gives it a folder of its own (outbox, mail status) that must hold the same
// secret and publishable key.
export async function startGateway(args = [], { dataDir = `${DATA_DIR}/gateway` } = {}) {
  // The port is free when chosen, not when the gateway binds it: something else may take it
  // in between. A gateway that could not bind its port is started again on another one.
  for (let attempt = 1; ; attempt++) {
    const gw = await launchGateway(await freePort(), args, dataDir);
    if (await gw.ready) return gw;
    const how = await gw.exited;
    if (attempt < 3 && /Port \d+ auf .* ist nicht verfügbar/.test(gw.log())) continue;
    throw new Error(
      `gateway on ${gw.url} did not come up (exit ${how.code ?? how.signal}); its log:\n${gw.log()}`,
    );
  }
}

function launchGateway(port, args, dataDir) {
  const db = clusterEnv();
  const child = spawn(
    process.env.TESSARO_BACKEND_BIN,
    ["--data-dir", dataDir, "--port", String(port), ...args],
    {
      env: {
        PATH: process.env.PATH,
        PGHOST: db.PGHOST,
        PGPORT: db.PGPORT,
        PGDATABASE: db.PGDATABASE,
        PGUSER: db.TESSARO_AUTHENTICATOR_USER || "authenticator",
        PGPASSWORD: db.TESSARO_AUTHENTICATOR_PASSWORD,
      },
      stdio: ["ignore", "pipe", "pipe"],
    },
  );
  let log = "";
  child.stdout.on("data", (d) => {
    log += d;
  });
  child.stderr.on("data", (d) => {
    log += d;
  });
  const url = `http://127.0.0.1:${port}`;
  const exited = new Promise((resolve) =>
    child.on("exit", (code, signal) => resolve({ code, signal })),
  );
  let up = false;
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
    else if (up)
      // A gateway that ended before it was told to is what a test's refused connections
      // come from: its own words say why.
      console.error(
        `gateway on ${url} ended by itself (exit ${child.exitCode ?? child.signalCode}):\n${log}`,
      );
    return exited;
  };
  // Up when its health answers; a busy machine gets half a minute, a gateway that ended
  // is not waited for.
  const ready = (async () => {
    const until = Date.now() + 30_000;
    while (Date.now() < until && child.exitCode === null && child.signalCode === null) {
      try {
        const r = await fetch(`${url}/auth/v1/health`, {
          headers: { apikey: PUBLISHABLE_KEY },
          signal: AbortSignal.timeout(2000),
        });
        if (r.ok) return (up = true);
      } catch {
        /* not up yet */
      }
      await sleep(100);
    }
    await stop();
    return false;
  })();
  return { url, child, exited, ready, log: () => log, stop };
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
