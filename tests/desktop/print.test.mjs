// window.print() of the page and of a frame (the report prints through one)
// opens the system print dialog in the real window. Runs without WebDriver,
// which suppresses printing, on small pages of its own.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const pages = {
  "the page": `<p>Seite</p><script>setTimeout(() => print(), 300)</script>`,
  "a frame": `<script>
    const f = document.createElement('iframe');
    f.srcdoc = '<p>Bericht</p>';
    f.onload = () => setTimeout(() => f.contentWindow.print(), 300);
    document.body.appendChild(f);
  </script>`,
};

const printDialogs = () =>
  execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" })
    .split("\n")
    .filter((l) => /"Print"|"Drucken"/.test(l)).length;

for (const [what, body] of Object.entries(pages)) {
  test(`printing ${what} opens the print dialog`, async () => {
    const dir = mkdtempSync(join(tmpdir(), "tessaro-print-"));
    writeFileSync(join(dir, "index.html"), `<!doctype html><html><body>${body}</body></html>`);
    const host = spawn(process.env.TESSARO_BIN, [], {
      env: { ...process.env, TESSARO_UI_DIR: dir },
      stdio: "ignore",
    });
    try {
      let seen = 0;
      for (let i = 0; i < 50 && !seen; i++) {
        await new Promise((r) => setTimeout(r, 200));
        seen = printDialogs();
      }
      assert.equal(seen, 1);
    } finally {
      host.kill("SIGKILL");
      rmSync(dir, { recursive: true, force: true });
    }
  });
}
