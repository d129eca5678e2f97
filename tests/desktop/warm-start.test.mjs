// What a warm start of the program's own backend may leave out, and what it never may: the
// migrations are skipped only when the cluster's own stamp names exactly the set at hand, so
// a new migration is applied on every start, and a damaged or foreign stamp changes nothing.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import {
  chmodSync,
  cpSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { freePort, readEnvFile } from "./plain-user.mjs";

const root = process.env.TESSARO_ROOT;
const cluster = join(root, "backend/cluster/tessaro-cluster");
const tool = join(root, "backend/local-backend.sh");
const work = mkdtempSync("/tmp/tessaro-warm-start.");
// The migrations of this checkout plus whatever a test adds, so a test can make one pending.
const migrations = join(work, "migrations");
const env = { ...process.env, TESSARO_MIGRATIONS_DIR: migrations };
// psql as the tool finds it, counting its calls: whether a start ran the migrations at all.
const shims = join(work, "bin");
const psqlCalls = join(work, "psql-calls");

const run = (program, args, extra = {}) =>
  spawnSync(program, args, { env: { ...env, ...extra }, encoding: "utf8", timeout: 120_000 });

const ok = (program, args, extra) => {
  const result = run(program, args, extra);
  assert.equal(result.status, 0, `${args.join(" ")}: ${result.stderr}`);
  return result.stdout;
};

const sql = (dir, query) => ok(cluster, ["psql", dir, "-X", "-q", "-t", "-A", "-c", query]).trim();

const stamp = (dir) => join(dir, "pgdata/tessaro-migrations.stamp");

const psqlRuns = () =>
  existsSync(psqlCalls) ? readFileSync(psqlCalls, "utf8").split("\n").filter(Boolean).length : 0;

let added = 0;
/** A new migration that makes a table of its own; returns the table's name. */
function addMigration() {
  added += 1;
  const table = `warm_start_${added}`;
  writeFileSync(
    join(migrations, `9${String(added).padStart(3, "0")}_${table}.sql`),
    `create table public.${table} (id int);\n`,
  );
  return table;
}

const hasTable = (dir, table) =>
  sql(dir, `select to_regclass('public.${table}') is not null`) === "t";

function newCluster(name) {
  const dir = join(work, name);
  mkdirSync(dir);
  ok(cluster, ["init", dir, "--ephemeral"]);
  ok(cluster, ["start", dir]);
  return dir;
}

before(() => {
  // The cluster runs as another user when the tests run as root; it must reach its folders.
  chmodSync(work, 0o755);
  cpSync(join(root, "backend/migrations"), migrations, { recursive: true });
  mkdirSync(shims);
  const psql = execFileSync("bash", ["-c", "command -v psql"], { encoding: "utf8" }).trim();
  writeFileSync(
    join(shims, "psql"),
    `#!/bin/sh\necho call >>'${psqlCalls}'\nexec '${psql}' "$@"\n`,
    { mode: 0o755 },
  );
  env.PATH = `${shims}:${process.env.PATH}`;
});

after(() => {
  for (const name of ["a", "b"]) run(cluster, ["stop", join(work, name)]);
  const data = join(work, "backend");
  if (existsSync(join(data, "backend.env"))) run(tool, ["down", data]);
  rmSync(work, { recursive: true, force: true });
});

test("a migrated cluster is stamped and its next migrate leaves psql out", () => {
  const dir = newCluster("a");
  ok(cluster, ["migrate", dir]);
  assert.ok(existsSync(stamp(dir)), "the whole set leaves a stamp");
  const written = statSync(stamp(dir));
  assert.equal(written.mode & 0o777, 0o600, "only the server's user reads the stamp");
  assert.equal(written.uid, statSync(join(dir, "pgdata")).uid, "the server's user owns it");
  const calls = psqlRuns();
  assert.equal(ok(cluster, ["migrate", dir]), "", "nothing pending, nothing said");
  assert.equal(psqlRuns(), calls, "no psql for a set already applied");
});

// Each case leaves a new migration pending and the stamp as the case says; the next migrate
// must apply it, and stamp the cluster again afterwards.
const pendingCases = [
  ["an intact stamp of the former set", () => {}],
  ["an empty stamp", (dir) => writeFileSync(stamp(dir), "")],
  [
    "a damaged stamp",
    (dir) => writeFileSync(stamp(dir), readFileSync(stamp(dir), "utf8").slice(0, 20)),
  ],
  ["a stamp of another form", (dir) => writeFileSync(stamp(dir), "tessaro-migrations 1\nall\n")],
  ["no stamp", (dir) => rmSync(stamp(dir))],
  [
    "the stamp of another cluster that has the migration",
    (dir) => {
      const other = newCluster("b");
      ok(cluster, ["migrate", other]);
      writeFileSync(stamp(dir), readFileSync(stamp(other)));
    },
  ],
];

for (const [what, prepare] of pendingCases) {
  test(`a pending migration is applied despite ${what}`, () => {
    const dir = join(work, "a");
    ok(cluster, ["migrate", dir]);
    const table = addMigration();
    // A foreign cluster migrated with the new set holds a stamp for exactly that set.
    prepare(dir);
    ok(cluster, ["migrate", dir]);
    assert.ok(hasTable(dir, table), "the new migration ran");
    const calls = psqlRuns();
    ok(cluster, ["migrate", dir]);
    assert.equal(psqlRuns(), calls, "stamped again once it ran");
  });
}

test("a stopped server is not taken for a migrated one", () => {
  const dir = join(work, "a");
  ok(cluster, ["migrate", dir]);
  ok(cluster, ["stop", dir]);
  const result = run(cluster, ["migrate", dir]);
  assert.notEqual(result.status, 0, "a migrate without a server fails as before");
  assert.match(result.stderr, /Migration fehlgeschlagen/);
  ok(cluster, ["start", dir]);
});

test("a changed login password is set again", () => {
  const dir = join(work, "a");
  ok(cluster, ["migrate", dir]);
  const file = join(dir, "cluster.env");
  const password = "Warm" + Date.now();
  const text = readFileSync(file, "utf8").replace(
    /^TESSARO_AUTHENTICATOR_PASSWORD=.*$/m,
    `TESSARO_AUTHENTICATOR_PASSWORD=${password}`,
  );
  writeFileSync(file, text, { mode: 0o600 });
  ok(cluster, ["migrate", dir]);
  const { PGPORT } = readEnvFile(file);
  const login = spawnSync(
    "psql",
    [
      "-X",
      "-q",
      "-h",
      "127.0.0.1",
      "-p",
      PGPORT,
      "-U",
      "authenticator",
      "-d",
      "tessaro",
      "-c",
      "select 1",
    ],
    { env: { ...process.env, PGPASSWORD: password }, encoding: "utf8" },
  );
  assert.equal(login.status, 0, login.stderr);
});

test("the backend tool applies a new migration on a warm start and answers afterwards", async () => {
  const data = join(work, "backend");
  const port = String(await freePort());
  ok(tool, ["up", data, "--port", port, "--ephemeral"]);
  ok(tool, ["down", data]);
  const table = addMigration();
  ok(tool, ["up", data, "--port", port]);
  const db = readEnvFile(join(data, "backend.env")).DB_DIR;
  assert.ok(hasTable(db, table), "the warm start applied the new migration");
  const { BACKEND_URL, PUBLISHABLE_KEY } = readEnvFile(join(data, "backend.env"));
  const health = await fetch(`${BACKEND_URL}/auth/v1/health`, {
    headers: { apikey: PUBLISHABLE_KEY },
  });
  assert.equal(health.status, 200);
  ok(tool, ["down", data]);
  assert.equal(existsSync(join(data, "backend.env")), false);
});
