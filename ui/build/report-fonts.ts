// The printed attendance report's fonts, served from the program itself so the report
// looks right at a venue without internet.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

export { REPORT_FONT_CSS_PATH } from "./report-font-defaults";

const FACES: ReadonlyArray<readonly [pkg: string, weights: readonly number[]]> = [
  ["@fontsource/syne", [700, 800]],
  ["@fontsource/dm-sans", [300, 400, 500]],
];
const SUBSETS = ["latin", "latin-ext"];

export interface FontFile {
  name: string;
  source: string;
}

export interface ReportFontBundle {
  css: string;
  files: FontFile[];
  /** The fonts' licence texts, which travel with the font files. */
  licences: FontFile[];
}

/**
 * Rewrites one Fontsource stylesheet to point at files next to the bundled stylesheet,
 * keeping only the woff2 source every supported web view reads.
 */
export function rewriteFontCss(css: string, fileDir: string): { css: string; files: FontFile[] } {
  const files: FontFile[] = [];
  const rewritten = css.replace(/src:\s*([^;]+);/g, (_all, sources: string) => {
    const woff2 = /url\(\.\/files\/([^)]+\.woff2)\)\s*format\('woff2'\)/.exec(sources);
    if (!woff2) return `src: ${sources};`;
    files.push({ name: woff2[1], source: path.join(fileDir, woff2[1]) });
    return `src: url(./${woff2[1]}) format('woff2');`;
  });
  return { css: rewritten, files };
}

/** The faces of one Fontsource weight stylesheet whose file belongs to a wanted subset. */
export function pickSubsets(css: string, subsets: readonly string[]): string {
  const blocks = css.match(/(?:\/\*[^*]*\*\/\s*)?@font-face\s*\{[^}]*\}/g) ?? [];
  return blocks
    .filter((block) => subsets.some((subset) => new RegExp(`-${subset}-\\d+-normal\\.woff2`).test(block)))
    .join("\n\n");
}

export function collectReportFonts(root: string): ReportFontBundle {
  const require = createRequire(path.join(root, "package.json"));
  const parts: string[] = [];
  const files: FontFile[] = [];
  const licences: FontFile[] = [];
  for (const [pkg, weights] of FACES) {
    const dir = path.dirname(require.resolve(`${pkg}/package.json`));
    licences.push({ name: `LICENSE-${path.basename(pkg)}.txt`, source: path.join(dir, "LICENSE") });
    for (const weight of weights) {
      const sheet = pickSubsets(readFileSync(path.join(dir, `${weight}.css`), "utf8"), SUBSETS);
      const result = rewriteFontCss(sheet, path.join(dir, "files"));
      parts.push(result.css.trim());
      files.push(...result.files);
    }
  }
  return { css: parts.join("\n\n") + "\n", files, licences };
}
