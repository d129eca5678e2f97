// Sets up everything the journeys need, runs them, and tears it all down again:
// a fresh local backend, the UI build, and a server for that build. The pages get the
// backend's address and key through the scripted host bridge.
import { mkdtemp, rm, chmod, readdir } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { run } from "node:test";
import { spec as SpecReporter } from "node:test/reporters";
import { backendDown, backendUp, localBackendMissing } from "./lib/backend.mjs";
import { e2eDir } from "./lib/paths.mjs";
import { freePort } from "./lib/ports.mjs";
import { startStaticServer } from "./lib/static-server.mjs";
import { buildUi } from "./lib/ui-build.mjs";

const underCi = !["", "0", "false"].includes((process.env.CI ?? "").toLowerCase());
const workDir = await mkdtemp(path.join(os.tmpdir(), "tessaro-e2e-"));
// The cluster runs as another user when we are root; it must reach its folder.
await chmod(workDir, 0o755);
const dataDir = path.join(workDir, "backend");
const outDir = path.join(workDir, "ui");
let server = null;
let backendStarted = false;

async function tearDown() {
  await server?.close().catch(() => {});
  if (backendStarted) await backendDown(dataDir).catch((error) => console.error(String(error)));
  backendStarted = false;
  await rm(workDir, { recursive: true, force: true }).catch(() => {});
}

for (const signal of ["SIGINT", "SIGTERM"]) {
  process.on(signal, () => void tearDown().then(() => process.exit(130)));
}

let failed = false;
try {
  const uiPort = await freePort();
  const uiOrigin = `http://127.0.0.1:${uiPort}`;
  const backendPort = await freePort();
  let backendEnv = null;
  const missing = localBackendMissing();
  // A CI run that skipped the backend journeys would pass without having tested them.
  if (missing && underCi) {
    throw new Error(
      `not ok - das lokale Backend fehlt, die Journeys können nicht laufen: ${missing}`,
    );
  }
  if (!missing) {
    backendStarted = true;
    backendEnv = await backendUp(dataDir, { port: backendPort, corsOrigins: [uiOrigin] });
  }
  if (missing) console.log(`# Journeys gegen das lokale Backend werden übersprungen: ${missing}`);

  const backendUrl = backendEnv?.BACKEND_URL ?? `http://127.0.0.1:${backendPort}`;
  const publishableKey = backendEnv?.PUBLISHABLE_KEY ?? "";
  await buildUi({ outDir });
  server = await startStaticServer(outDir, uiPort);

  Object.assign(process.env, {
    E2E_BASE_URL: server.url,
    E2E_BACKEND_URL: backendUrl,
    E2E_BACKEND_PORT: String(backendPort),
    E2E_PUBLISHABLE_KEY: publishableKey,
    E2E_BACKEND_DATADIR: backendEnv ? dataDir : "",
    E2E_BACKEND_MISSING: missing ?? "",
  });

  const only = process.argv.slice(2);
  const files = (await readdir(path.join(e2eDir, "journeys")))
    .filter((name) => name.endsWith(".test.mjs"))
    .filter((name) => only.length === 0 || only.some((wanted) => name.includes(wanted)))
    .sort()
    .map((name) => path.join(e2eDir, "journeys", name));

  const stream = run({ files, concurrency: 1, timeout: 5 * 60_000 });
  stream.on("test:fail", () => {
    failed = true;
  });
  await new Promise((resolve, reject) => {
    const out = stream.compose(new SpecReporter());
    out.on("data", (chunk) => process.stdout.write(chunk));
    out.on("end", resolve);
    out.on("error", reject);
  });
} catch (error) {
  console.error(error);
  failed = true;
} finally {
  await tearDown();
}
process.exit(failed ? 1 : 0);
