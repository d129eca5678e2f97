// The printed attendance report comes out whole from the real window: a meeting of 90
// members printed through the report's frame and the system print dialog into a PDF file
// has every section on three or more pages, ends with the signature lines, and keeps the
// voting rights whole. The dialog is confirmed through TESSARO_TEST_PRINT_TO_FILE, without
// WebDriver, which suppresses printing.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import {
  cpSync,
  existsSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";

const root = process.env.TESSARO_ROOT;
const esbuild = createRequire(join(root, "ui/package.json"))("esbuild");
let dir;

// Vite's "?inline" imports (the wordmark) as data URLs.
const inlineAssets = {
  name: "inline-assets",
  setup(build) {
    build.onResolve({ filter: /\?inline$/ }, (args) => ({
      path: join(args.resolveDir, args.path.replace(/\?inline$/, "")),
      namespace: "inline",
    }));
    build.onLoad({ filter: /.*/, namespace: "inline" }, (args) => ({
      contents: readFileSync(args.path),
      loader: "dataurl",
    }));
  },
};

before(async () => {
  dir = mkdtempSync(join(tmpdir(), "tessaro-report-print-"));
  const ui = join(dir, "ui");
  // The report's bundled fonts, as the program serves them beside its own page.
  cpSync(join(process.env.TESSARO_UI_DIR, "report-fonts"), join(ui, "report-fonts"), {
    recursive: true,
  });
  await esbuild.build({
    entryPoints: [join(root, "tests/desktop/report-print-page.mjs")],
    bundle: true,
    format: "esm",
    outfile: join(ui, "page.js"),
    logLevel: "warning",
    plugins: [inlineAssets],
  });
  writeFileSync(
    join(ui, "index.html"),
    `<!doctype html><html><head><meta charset="utf-8"></head><body><script type="module" src="/page.js"></script></body></html>`,
  );
});

after(() => rmSync(dir, { recursive: true, force: true }));

async function printedPdf() {
  const pdf = join(dir, "bericht.pdf");
  const host = spawn(process.env.TESSARO_BIN, [], {
    env: { ...process.env, TESSARO_UI_DIR: join(dir, "ui"), TESSARO_TEST_PRINT_TO_FILE: pdf },
    stdio: ["ignore", "ignore", "inherit"],
  });
  try {
    // Done once the file is there and has stopped growing.
    let size = -1;
    for (let i = 0; i < 150; i++) {
      await new Promise((r) => setTimeout(r, 400));
      const now = existsSync(pdf) ? statSync(pdf).size : -1;
      if (now > 0 && now === size) return pdf;
      size = now;
    }
    throw new Error("no PDF printed");
  } finally {
    host.kill("SIGKILL");
  }
}

const compact = (text) => text.replace(/\s+/g, " ");

test("the report prints every section, page by page, from the program's window", async () => {
  const pdf = await printedPdf();
  const pages = Number(
    /^Pages:\s+(\d+)/m.exec(execFileSync("pdfinfo", [pdf], { encoding: "utf8" }))[1],
  );
  assert.ok(pages >= 3, `three pages or more, got ${pages}`);

  const text = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" });
  for (const expected of [
    "Turnverein Musterstadt e. V. · Musterstadt",
    "Jahreshauptversammlung 2026",
    "Quorum-Fortschritt",
    "Anwesend",
    "Ausgecheckt",
    "Nicht erschienen",
    "Feststellungen der Beschlussfähigkeit",
    "Anwesenheitsverlauf",
    "Zybulka, Vorname89",
    "Versammlungsleitung",
    "Protokoll",
    "Tessaro Labs · Leipzig · tessaro.example",
  ])
    assert.ok(compact(text).includes(expected), `the PDF shows ${expected}\n${text}`);
  assert.ok(!text.includes("Hauptfenster"), "the frame's document is printed, not the window");

  // Every member's voting right stands whole on one line: 30 of each.
  for (const right of ["Vollstimmrecht", "Teilstimmrecht", "Kein Stimmrecht"])
    assert.equal(text.split(right).length - 1, 30, `${right} whole 30 times`);

  // No page ends on a section title: a title stays with its first rows.
  const titles = ["Anwesend", "Ausgecheckt", "Nicht erschienen"];
  for (const [index, page] of text.split("\f").entries()) {
    const lines = page.split("\n").filter((line) => line.trim());
    const last = lines.at(-1)?.trim() ?? "";
    assert.ok(
      !titles.some((title) => new RegExp(`^${title}\\s+\\d+$`).test(last)),
      `page ${index + 1} ends on the title ${last}`,
    );
  }
});
