// The real local backend (PostgreSQL cluster + gateway) for the journeys.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { e2eDir, repoRoot } from "./paths.mjs";

export const backendScript = path.join(repoRoot, "backend/local-backend.sh");
const clusterTool = path.join(repoRoot, "backend/cluster/tessaro-cluster");

export function localBackendAvailable() {
  return existsSync(backendScript);
}

function run(command, args, { input, env } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ["pipe", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d) => (stdout += d));
    child.stderr.on("data", (d) => (stderr += d));
    child.on("error", reject);
    child.on("exit", (code) =>
      code === 0 ? resolve(stdout) : reject(new Error(`${path.basename(command)} ${args[0]} failed (${code}): ${stderr || stdout}`)),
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

export async function backendUp(dataDir, { port, corsOrigins }) {
  await run(backendScript, ["up", dataDir, "--port", String(port), "--cors-origins", corsOrigins.join(",")]);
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

// TODO(local backend): stop and start only the gateway once its script offers it.
export async function stopGateway() {
  throw new Error("stopGateway: noch nicht verfügbar");
}

export async function startGateway() {
  throw new Error("startGateway: noch nicht verfügbar");
}
