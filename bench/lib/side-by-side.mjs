// Prints the figures of the former and the current build side by side.
// Usage: node side-by-side.mjs BEFORE.tsv NOW.tsv
import { existsSync, readFileSync } from "node:fs";

const read = (file) =>
  existsSync(file)
    ? readFileSync(file, "utf8")
        .split("\n")
        .filter(Boolean)
        .map((line) => line.split("\t"))
    : [];

const before = read(process.argv[2]);
const now = read(process.argv[3]);
const labels = [...new Set([...before, ...now].map(([label]) => label))];
const valueOf = (rows, label) => rows.find(([l]) => l === label);
const width = Math.max(20, ...labels.map((l) => l.length));
const cell = (row) => (row ? `${row[1]} ${row[2]}`.trim() : "–");

console.log(
  `${"".padEnd(width)}  ${"vorher".padStart(14)}  ${"nachher".padStart(14)}  nachher÷vorher`,
);
for (const label of labels) {
  const b = valueOf(before, label);
  const n = valueOf(now, label);
  const factor =
    b && n && Number(n[1]) > 0 && Number(b[1]) > 0
      ? `${(Number(n[1]) / Number(b[1])).toFixed(2)}`
      : "";
  console.log(
    `${label.padEnd(width)}  ${cell(b).padStart(14)}  ${cell(n).padStart(14)}  ${factor}`,
  );
}
