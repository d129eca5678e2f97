// The program as an ordinary desktop user meets it: a home of its own and, when the tests run
// as root, a plain system user that runs the program and its driver.
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, chownSync, readFileSync, writeFileSync } from "node:fs";
import net from "node:net";
import { join } from "node:path";
import { WebDriverSession } from "./webdriver.mjs";

export const freePort = () =>
  new Promise((resolve) => {
    const server = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });

export async function until(check, what, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 250));
  }
}

/** The `KEY=value` lines of an env file the backend tools write. */
export const readEnvFile = (path) =>
  Object.fromEntries(
    readFileSync(path, "utf8")
      .split("\n")
      .filter((line) => line.includes("="))
      .map((line) => [line.slice(0, line.indexOf("=")), line.slice(line.indexOf("=") + 1)]),
  );

/**
 * A desktop user with `home` and the environment `extraEnv` on top of the usual desktop one.
 * Programs it starts are kept in `children`, so a test's end can stop them all.
 */
export function plainUser(home, extraEnv = {}) {
  const asRoot = process.getuid() === 0;
  const user = asRoot ? "tessaro-desktop" : null;
  const env = {
    PATH: process.env.PATH,
    DISPLAY: process.env.DISPLAY,
    HOME: home,
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CONFIG_HOME: join(home, ".config"),
    // An installed program finds its UI by itself.
    ...(process.env.TESSARO_UI_DIR ? { TESSARO_UI_DIR: process.env.TESSARO_UI_DIR } : {}),
    ...extraEnv,
  };
  const children = [];
  let owner = null;

  // setpriv changes the user and then becomes the program: signals reach it directly.
  const command = (program, args) =>
    asRoot
      ? ["setpriv", "--reuid", user, "--regid", user, "--init-groups", "env", "-i"]
          .concat(Object.entries(env).map(([k, v]) => `${k}=${v}`))
          .concat([program, ...args])
      : [program, ...args];
  const processEnv = () => (asRoot ? {} : { ...process.env, ...env });

  return {
    children,
    /** Creates the user when needed and gives it `home` and the `folders` given. */
    prepare(...folders) {
      if (asRoot) {
        try {
          execFileSync("id", ["-u", user], { stdio: "ignore" });
        } catch {
          execFileSync("useradd", [
            "--system",
            "--no-create-home",
            "--shell",
            "/usr/sbin/nologin",
            user,
          ]);
        }
        owner = {
          uid: Number(execFileSync("id", ["-u", user], { encoding: "utf8" })),
          gid: Number(execFileSync("id", ["-g", user], { encoding: "utf8" })),
        };
        for (const dir of [home, ...folders]) chownSync(dir, owner.uid, owner.gid);
      }
      chmodSync(home, 0o755);
    },
    /** Starts a program as the user; it keeps running. */
    run(program, args) {
      const [first, ...rest] = command(program, args);
      const child = spawn(first, rest, { env: processEnv(), stdio: "ignore" });
      children.push(child);
      return child;
    },
    /** Runs a program as the user to its end and gives its output. */
    runToEnd(program, args) {
      const [first, ...rest] = command(program, args);
      return execFileSync(first, rest, { env: processEnv(), encoding: "utf8" });
    },
    /** A file the user owns, as if it had saved it. */
    write(path, content, mode = 0o600) {
      writeFileSync(path, content, { mode });
      if (owner) chownSync(path, owner.uid, owner.gid);
    },
    /** The program in its real window, driven by WebKitWebDriver running as the user. */
    async startProgram() {
      const port = await freePort();
      this.run("WebKitWebDriver", [`--port=${port}`]);
      const driver = `http://127.0.0.1:${port}`;
      await until(
        () =>
          fetch(`${driver}/status`).then(
            (r) => r.ok,
            () => false,
          ),
        "the driver",
        10000,
      );
      return WebDriverSession.start(driver, process.env.TESSARO_BIN, ["--automation"]);
    },
    /** Stops whatever the user still runs: politely first. */
    async stopAll(graceMs) {
      for (const child of children) child.kill("SIGTERM");
      await new Promise((r) => setTimeout(r, graceMs));
      for (const child of children) if (child.exitCode === null) child.kill("SIGKILL");
    },
  };
}
