// Without a display the program must fail fast and plainly: reason on stderr,
// non-zero status, nothing on stdout (which is reserved for card listener lines).
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";

test("no display: the reason goes to stderr and the status is non-zero", () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const run = spawnSync(process.env.TESSARO_BIN, [], { env, encoding: "utf8", timeout: 20000 });
  assert.notEqual(run.status, 0);
  assert.equal(run.stdout, "");
  assert.match(run.stderr, /Tessaro kann nicht starten: Keine Anzeige verfügbar/);
});
