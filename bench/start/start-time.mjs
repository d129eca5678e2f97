// Launches the program through WebKitWebDriver and waits for the start page on a backend
// that answers; prints the seconds it took and the window's memory (the program and its
// web processes) once it stands.
import { execFileSync, spawnSync } from "node:child_process";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { WebDriverSession } from "../../tests/desktop/webdriver.mjs";
import { figure } from "../lib/figures.mjs";

const root = process.env.TESSARO_ROOT;
const work = process.env.TESSARO_DESKTOP_WORK;
const tool = join(root, "backend/local-backend.sh");

// The start page stands and its backend answers; an older program without a connection
// setting is given the address it was built against.
const READY = `const c = window.__TESSARO_CONNECTION__;
  const url = c ? c.url : args[0];
  const key = c ? c.key : args[1];
  if (!url || !document.body.innerText.includes('Einlass-Terminal')) return false;
  return fetch(url + '/auth/v1/health', { headers: { apikey: key } }).then((r) => r.ok, () => false);`;

function children(pid) {
  const out = spawnSync("pgrep", ["-P", String(pid)], { encoding: "utf8" }).stdout;
  return out.split("\n").filter(Boolean).map(Number);
}

/** Resident memory of the program and every process below it, in MiB. */
function windowMemory(binary) {
  const pids = spawnSync("pgrep", ["-f", `^${binary}`], { encoding: "utf8" })
    .stdout.split("\n")
    .filter(Boolean)
    .map(Number);
  const all = new Set();
  const walk = (pid) => {
    if (all.has(pid)) return;
    all.add(pid);
    children(pid).forEach(walk);
  };
  pids.forEach(walk);
  let kib = 0;
  for (const pid of all) {
    const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
    // The local backend belongs to the program's data, not to its window.
    if (name.startsWith("postgres") || name.startsWith("tessaro-backend") || name === "bash")
      continue;
    const rss = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
    kib += rss ? Number(rss[1]) : 0;
  }
  return kib / 1024;
}

// Where the page's time went, from the document's own timing: when it began (from the launch),
// when its scripts had run and when it was first painted (seconds after it began), and
// whether the page standing is the first one or was loaded again.
const PAGE_TIMING = `const n = performance.getEntriesByType('navigation')[0];
  const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
  return { began: performance.timeOrigin, scripts: n ? n.domContentLoadedEventEnd : null,
    painted: paint ? paint.startTime : null, loaded: n ? n.type : '' };`;

async function launch(binary, args, url = "", key = "") {
  const t0 = performance.now();
  const launched = Date.now();
  const session = await WebDriverSession.start(process.env.WEBDRIVER_URL, binary, args);
  for (;;) {
    if (await session.run(READY, url, key).catch(() => false)) break;
    if (performance.now() - t0 > 300_000) throw new Error("start page not reached");
    await new Promise((r) => setTimeout(r, 50));
  }
  const seconds = (performance.now() - t0) / 1000;
  const page = await session.run(PAGE_TIMING).catch(() => null);
  await new Promise((r) => setTimeout(r, 1000));
  const memory = windowMemory(binary);
  await session.close();
  await new Promise((r) => setTimeout(r, 3000));
  return { seconds, memory, page: page && { ...page, began: (page.began - launched) / 1000 } };
}

const line = (what, { seconds, memory, page }) => {
  console.log(
    `${what.padEnd(44)} ${seconds.toFixed(2).padStart(7)} s   window ${memory.toFixed(0)} MiB`,
  );
  const name = what.replace(/^nachher, /, "");
  figure(name, seconds.toFixed(2), "s");
  figure(`${name}: Fenster`, memory.toFixed(0), "MiB");
  if (!page) return;
  const after = (ms) => (ms === null ? "–" : `+${(ms / 1000).toFixed(2)} s`);
  console.log(
    `${"".padEnd(44)} Seite beginnt ${page.began.toFixed(2)} s (${page.loaded}), ` +
      `Skripte gelaufen ${after(page.scripts)}, erste Darstellung ${after(page.painted)}`,
  );
  figure(`${name}: Seite beginnt`, page.began.toFixed(2), "s");
  if (page.painted !== null)
    figure(`${name}: erste Darstellung nach Seitenbeginn`, (page.painted / 1000).toFixed(2), "s");
};

// The former start: the backend tool brings the backend up, the UI is built against it
// with the address baked in, then the program starts.
async function before(binary) {
  const data = join(work, "before-backend");
  const once = async () => {
    const t0 = performance.now();
    execFileSync(tool, ["up", data, "--port", "54329"], { stdio: "ignore" });
    const env = Object.fromEntries(
      readFileSync(join(data, "backend.env"), "utf8")
        .split("\n")
        .filter(Boolean)
        .map((l) => [l.slice(0, l.indexOf("=")), l.slice(l.indexOf("=") + 1)]),
    );
    // The driver starts the program with the UI folder it was given (TESSARO_UI_DIR).
    const ui = process.env.TESSARO_UI_DIR;
    execFileSync(
      join(root, "ui/node_modules/.bin/vite"),
      ["build", "--outDir", ui, "--emptyOutDir", "--logLevel", "silent"],
      {
        cwd: join(root, "ui"),
        stdio: "ignore",
        env: { ...process.env, VITE_BACKEND_URL: env.BACKEND_URL },
      },
    );
    const origins = [env.BACKEND_URL, env.BACKEND_URL.replace("http", "ws")];
    writeFileSync(join(ui, "host-policy.json"), JSON.stringify({ connectSrc: origins }));
    const prepared = (performance.now() - t0) / 1000;
    const started = await launch(
      binary,
      ["--automation"],
      env.BACKEND_URL,
      env.PUBLISHABLE_KEY,
    ).finally(() => execFileSync(tool, ["down", data], { stdio: "ignore" }));
    return { seconds: prepared + started.seconds, memory: started.memory };
  };
  line("vorher, kalt (Cluster wird angelegt)", await once());
  line("vorher, warm (Cluster vorhanden)", await once());
}

async function after() {
  const binary = process.env.TESSARO_BIN;
  // The driver's home (HOME of the display) holds no backend yet: the first start is cold.
  line("nachher, kalt (Cluster wird angelegt)", await launch(binary, ["--automation"]));
  line("nachher, warm (Cluster vorhanden)", await launch(binary, ["--automation"]));
  const running = readdirSync(join(process.env.XDG_DATA_HOME, "com.veska.tessaro/backend"));
  if (running.includes("backend.env"))
    console.log("# Hinweis: das Backend lief nach dem Schließen weiter");
}

const at = process.argv.indexOf("--before");
if (at >= 0) await before(process.argv[at + 1]);
await after();
