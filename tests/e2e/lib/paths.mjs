import path from "node:path";
import { fileURLToPath } from "node:url";

export const e2eDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
export const repoRoot = process.env.TESSARO_ROOT ?? path.resolve(e2eDir, "../..");
export const artifactsDir = path.join(
  process.env.TESSARO_ARTIFACTS ?? path.join(repoRoot, "test-artifacts"),
  "e2e",
);
