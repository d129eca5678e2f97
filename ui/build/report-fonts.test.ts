import path from "node:path";
import { describe, expect, it } from "vitest";
import { collectReportFonts, rewriteFontCss } from "./report-fonts";

describe("report fonts", () => {
  it("points each face at its woff2 file beside the stylesheet", () => {
    const sheet =
      "@font-face {\n  font-family: 'Syne';\n  font-weight: 800;\n" +
      "  src: url(./files/syne-latin-800-normal.woff2) format('woff2'), url(./files/syne-latin-800-normal.woff) format('woff');\n}";
    const { css, files } = rewriteFontCss(sheet, "/pkg/files");
    expect(css).toContain("src: url(./syne-latin-800-normal.woff2) format('woff2');");
    expect(css).not.toContain("files/");
    expect(files).toEqual([{ name: "syne-latin-800-normal.woff2", source: path.join("/pkg/files", "syne-latin-800-normal.woff2") }]);
  });

  it("bundles Syne 700/800 and DM Sans 300/400/500 with Latin and Latin Extended", () => {
    const { css, files, licences } = collectReportFonts(path.resolve(__dirname, ".."));
    expect(licences.map((l) => l.name)).toEqual(["LICENSE-syne.txt", "LICENSE-dm-sans.txt"]);
    const faces = [...css.matchAll(/font-family: '([^']+)';[\s\S]*?font-weight: (\d+);/g)].map((m) => `${m[1]} ${m[2]}`);
    expect(new Set(faces)).toEqual(new Set(["Syne 700", "Syne 800", "DM Sans 300", "DM Sans 400", "DM Sans 500"]));
    expect(files).toHaveLength(10);
    // Latin and Latin Extended share a family and weight: only their ranges keep them apart.
    expect(css.match(/unicode-range:/g)).toHaveLength(10);
    expect(css).not.toMatch(/greek|cyrillic|vietnamese/);
    expect(files.every((f) => f.name.endsWith(".woff2"))).toBe(true);
  });
});
