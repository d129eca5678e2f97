import assert from "node:assert/strict";
import { describe, it } from "node:test";
import {
  cardFailed,
  cardListenerCount,
  hostCalls,
  layCard,
  setWriteAnswer,
} from "../lib/fake-host.mjs";
import { useBrowser } from "../lib/window.mjs";

const windows = useBrowser();

// The scripted bridge stands in for the native host in every journey; it must behave
// like the host where the screens can tell.
describe("scripted host bridge", () => {
  it("is in place before the UI's scripts run, broadcasts laid cards and answers card writes as told", async () => {
    const { page, context, problems } = await windows.open();
    await page.goto("/");
    await page.evaluate(async () => {
      window.seen = [];
      const host = window.__TESSARO_HOST__;
      window.stopFirst = await host.listen("nfc-card-read", (e) =>
        window.seen.push(["a", e.payload.member_number]),
      );
      await host.listen("nfc-card-read", (e) => window.seen.push(["b", e.payload.member_number]));
    });
    await layCard(page, "1001");
    await page.evaluate(() => window.stopFirst());
    await layCard(page, "1002");
    assert.deepEqual(await page.evaluate(() => window.seen), [
      ["a", "1001"],
      ["b", "1001"],
      ["b", "1002"],
    ]);
    assert.equal(await cardListenerCount(page), 1);

    await setWriteAnswer(page, cardFailed("no_card", "Keine Karte erkannt."));
    const answers = await page.evaluate(async () => {
      const host = window.__TESSARO_HOST__;
      const settle = (p) =>
        p.then(
          (v) => ({ ok: v }),
          (e) => ({ rejected: String(e.message ?? e) }),
        );
      return Promise.all([
        settle(host.invoke("nfc_write", { memberNumber: "1001" })),
        settle(host.invoke("nfc_write", { memberNumber: 1001 })),
        settle(host.invoke("nfc_write", { memberNumber: "" })),
        settle(host.invoke("start_nfc_listener")),
        settle(host.invoke("gibt_es_nicht")),
      ]);
    });
    assert.deepEqual(answers[0], { ok: cardFailed("no_card", "Keine Karte erkannt.") });
    assert.ok(answers[1].rejected);
    assert.deepEqual(answers[2], {
      ok: cardFailed("invalid_member_number", "Mitgliedsnummer ist leer."),
    });
    assert.deepEqual(answers[3], { ok: null });
    assert.ok(answers[4].rejected);
    // the five calls above; the start page itself asks once whether this is a demo start
    const calls = (await hostCalls(page)).filter((call) => call.name !== "demo_info");
    assert.equal(calls.length, 5);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
