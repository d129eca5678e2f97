import { readFileSync } from "node:fs";
import path from "node:path";
import type { Plugin } from "vite";
import { collectReportFonts, REPORT_FONT_CSS_PATH } from "./report-fonts";

const FONT_DIR = path.posix.dirname(REPORT_FONT_CSS_PATH);

/** Emits the report's font stylesheet with its woff2 files, and serves them in development. */
export function reportFontsPlugin(root: string): Plugin {
  return {
    name: "tessaro-report-fonts",
    generateBundle() {
      const bundle = collectReportFonts(root);
      this.emitFile({ type: "asset", fileName: REPORT_FONT_CSS_PATH, source: bundle.css });
      for (const file of [...bundle.files, ...bundle.licences]) {
        this.emitFile({ type: "asset", fileName: `${FONT_DIR}/${file.name}`, source: readFileSync(file.source) });
      }
    },
    configureServer(server) {
      server.middlewares.use(`/${FONT_DIR}/`, (req, res, next) => {
        const bundle = collectReportFonts(root);
        const name = (req.url ?? "").split("?")[0].replace(/^\//, "");
        if (name === path.posix.basename(REPORT_FONT_CSS_PATH)) {
          res.setHeader("Content-Type", "text/css; charset=utf-8");
          res.end(bundle.css);
          return;
        }
        const file = bundle.files.find((f) => f.name === name);
        if (!file) return next();
        res.setHeader("Content-Type", "font/woff2");
        res.end(readFileSync(file.source));
      });
    },
  };
}
