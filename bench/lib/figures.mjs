// A benchmark's figures for the side-by-side view of --before (see before-after.sh).
import { appendFileSync } from "node:fs";

export function figure(label, value, unit) {
  const file = process.env.BENCH_FIGURES;
  if (file) appendFileSync(file, `${label}\t${value}\t${unit}\n`);
}
