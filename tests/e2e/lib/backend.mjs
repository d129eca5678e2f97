// The real local backend (PostgreSQL cluster + gateway) for the journeys.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { e2eDir, repoRoot } from "./paths.mjs";

export const backendScript = path.join(repoRoot, "backend/local-backend.sh");
const clusterTool = path.join(repoRoot, "backend/cluster/tessaro-cluster");

const gatewayBinary =
  process.env.TESSARO_BACKEND_BIN ??
  path.join(
    process.env.TESSARO_BUILD ?? path.join(repoRoot, "build"),
    "backend/gateway/tessaro-backend",
  );

/** Why the local backend cannot be started here, or null when it can. */
export function localBackendMissing() {
  if (!existsSync(backendScript)) return "backend/local-backend.sh fehlt";
  if (!existsSync(gatewayBinary))
    return `${path.relative(repoRoot, gatewayBinary)} ist nicht gebaut`;
  return null;
}

function run(command, args, { input, env } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, {
      env: { ...process.env, ...env },
      stdio: ["pipe", "pipe", "pipe"],
    });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d) => (stdout += d));
    child.stderr.on("data", (d) => (stderr += d));
    child.on("error", reject);
    child.on("exit", (code) =>
      code === 0
        ? resolve(stdout)
        : reject(
            new Error(`${path.basename(command)} ${args[0]} failed (${code}): ${stderr || stdout}`),
          ),
    );
    child.stdin.end(input ?? "");
  });
}

function parseEnv(text) {
  const env = {};
  for (const line of text.split("\n")) {
    const match = /^\s*(?:export\s+)?([A-Z0-9_]+)=(.*)$/.exec(line);
    if (match) env[match[1]] = match[2].replace(/^(['"])(.*)\1$/, "$2");
  }
  return env;
}

const upArguments = ({ port, corsOrigins }) => [
  "--port",
  String(port),
  "--cors-origins",
  corsOrigins.join(","),
  "--ephemeral",
];

export async function backendUp(dataDir, options) {
  await run(backendScript, ["up", dataDir, ...upArguments(options)]);
  return parseEnv(await readFile(path.join(dataDir, "backend.env"), "utf8"));
}

export async function backendDown(dataDir) {
  await run(backendScript, ["down", dataDir]);
}

/** Runs SQL as the cluster's administrator; psql variables come from `vars`. */
export function psql(dataDir, sql, vars = {}) {
  const args = ["psql", path.join(dataDir, "db"), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-At"];
  for (const [name, value] of Object.entries(vars)) args.push("-v", `${name}=${value}`);
  return run(clusterTool, args, { input: sql });
}

let fixtureCount = 0;

/** A signed-up office user with an organization and three pending members. */
export async function createOfficeUser(dataDir) {
  const email = `buero${process.pid}x${++fixtureCount}@verein.example`;
  const password = "Ruder-2026!";
  const sql = await readFile(path.join(e2eDir, "fixtures/office-user.sql"), "utf8");
  await psql(dataDir, sql, { email, password });
  return { email, password };
}

/** The demo organization with its running meeting (made afresh): the door's ID and PIN. */
export async function seedDemo(dataDir) {
  const out = await run(clusterTool, ["seed-demo", path.join(dataDir, "db")]);
  const value = (name) => String(out).match(new RegExp(`^${name}=(.*)$`, "m"))?.[1];
  return { id: value("TESSARO_DEMO_CHECKIN_ID"), pin: value("TESSARO_DEMO_CHECKIN_PIN") };
}

/** Stops only the gateway; the cluster keeps its data. */
export async function stopGateway(dataDir) {
  const pid = Number((await readFile(path.join(dataDir, "gateway.pid"), "utf8")).trim());
  process.kill(pid, "SIGTERM");
  for (let i = 0; i < 100; i++) {
    try {
      process.kill(pid, 0);
    } catch {
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`tessaro-backend (PID ${pid}) endet nicht`);
}

/** Starts the gateway again with the options of the first start. */
export async function startGateway(dataDir, options) {
  await run(backendScript, ["up", dataDir, ...upArguments(options)]);
}
