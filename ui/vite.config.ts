import { defineConfig, loadEnv } from "vite";
import react from "@vitejs/plugin-react";
import { policyPlugin } from "./build/policy-plugin";
import { postcodeTablePlugin } from "./build/postcode-table-plugin";
import { reportFontsPlugin } from "./build/report-fonts-plugin";

export default defineConfig(({ mode }) => {
  const env = loadEnv(mode, process.cwd(), "VITE_");
  return {
    plugins: [
      react(),
      policyPlugin({
        reportFontCssUrl: env.VITE_REPORT_FONT_CSS,
        reportFontFilesUrl: env.VITE_REPORT_FONT_FILES,
      }),
      postcodeTablePlugin(),
      reportFontsPlugin(__dirname),
    ],
    // Served from inside the program, never over a network: one bundle is fine.
    build: {
      outDir: process.env.TESSARO_UI_OUT_DIR || "dist",
      emptyOutDir: true,
      chunkSizeWarningLimit: 2048,
    },
    test: {
      environment: "jsdom",
      globals: true,
      setupFiles: ["./test-setup.ts"],
      include: ["**/*.test.{ts,tsx}"],
      exclude: ["node_modules/**", "dist/**"],
      // A forgotten .only fails the run everywhere, not only where CI is set.
      allowOnly: false,
    },
  };
});
