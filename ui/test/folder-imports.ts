// The arrows between the UI's folders, read from the source's relative imports. A folder
// here is a first-level folder of ui/ (`members`, `kit`, …); a file at the top is its own
// node, so `App.tsx` may use every folder and every folder may use `host.ts`. Tests are
// left out: a test may reach into whatever it checks.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";

const SKIPPED = new Set(["node_modules", "dist", "build"]);
const SOURCE = /\.(ts|tsx)$/;
const TEST = /\.test\.(ts|tsx)$/;
const IMPORT =
  /(?:import|export)\s[^"']*?from\s+["'](\.{1,2}\/[^"']+)["']|import\(\s*["'](\.{1,2}\/[^"']+)["']\s*\)/g;

/** The source files below `root`, tests and build output left out. */
export function sourceFiles(root: string, folder = root): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return SKIPPED.has(entry.name) ? [] : sourceFiles(root, path);
    return SOURCE.test(entry.name) && !TEST.test(entry.name) ? [path] : [];
  });
}

/** The relative specifiers a source text imports or re-exports. */
export function importsOf(text: string): string[] {
  return [...text.matchAll(IMPORT)].map((match) => match[1] ?? match[2]);
}

/** The node a file belongs to: its first-level folder, or the file itself at the top. */
export function nodeOf(root: string, file: string): string {
  const [first, ...rest] = relative(root, file).split(sep);
  return rest.length === 0 ? first.replace(SOURCE, "") : first;
}

/** Every arrow `from → to` between two different nodes, each once. */
export function folderArrows(root: string, files: readonly string[]): Map<string, Set<string>> {
  const arrows = new Map<string, Set<string>>();
  for (const file of files) {
    const from = nodeOf(root, file);
    for (const specifier of importsOf(readFileSync(file, "utf8"))) {
      const to = nodeOf(root, resolve(dirname(file), specifier));
      if (to === from) continue;
      if (!arrows.has(from)) arrows.set(from, new Set());
      arrows.get(from)?.add(to);
    }
  }
  return arrows;
}

/** The loops among the arrows, each as the path that closes it (`a → b → a`). */
export function loopsOf(arrows: ReadonlyMap<string, ReadonlySet<string>>): string[][] {
  const loops: string[][] = [];
  const done = new Set<string>();
  const visit = (node: string, path: string[]) => {
    const at = path.indexOf(node);
    if (at >= 0) return void loops.push([...path.slice(at), node]);
    if (done.has(node)) return;
    for (const next of arrows.get(node) ?? []) visit(next, [...path, node]);
    done.add(node);
  };
  for (const node of [...arrows.keys()].sort()) visit(node, []);
  return loops;
}
