import { spawn } from "node:child_process";
import path from "node:path";
import { repoRoot } from "./paths.mjs";

/** Builds the UI into outDir as the release build would; the backend is given at run time. */
export function buildUi({ outDir }) {
  const uiDir = path.join(repoRoot, "ui");
  return new Promise((resolve, reject) => {
    const child = spawn(
      path.join(uiDir, "node_modules/.bin/vite"),
      ["build", "--outDir", outDir, "--emptyOutDir", "--logLevel", "warn"],
      {
        cwd: uiDir,
        env: process.env,
        stdio: ["ignore", "inherit", "inherit"],
      },
    );
    child.on("error", reject);
    child.on("exit", (code) =>
      code === 0 ? resolve() : reject(new Error(`UI build failed with exit code ${code}`)),
    );
  });
}
