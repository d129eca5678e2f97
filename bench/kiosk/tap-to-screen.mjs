// Tap-to-screen latency of the door kiosk in the real window: from laying the virtual
// member card on the virtual reader to the check-in banner on the screen.
// Runs inside bench/kiosk/run.sh, which provides the window, the reader and the backend.
import { cardControl } from "../../tests/desktop/virtual-card.mjs";
import { WebDriverSession } from "../../tests/desktop/webdriver.mjs";

const placements = Number(process.argv[2] ?? 30);
const memberNumber = process.env.BENCH_MEMBER_NUMBER ?? "1003";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const now = () => performance.timeOrigin + performance.now();

const session = await WebDriverSession.startProgram();
try {
  await cardControl("remove");
  await cardControl(`number ${memberNumber}`);
  await session.waitFor(`return document.readyState === 'complete'`, "the UI");
  await session.cmd("POST", "url", { url: "tessaro://app/checkin" });
  await session.waitFor(
    `return !!document.querySelector('input[placeholder="z.B. A1B2C3"]')`,
    "the kiosk entry",
  );
  for (const [selector, text] of [
    ['input[placeholder="z.B. A1B2C3"]', process.env.TESSARO_DEMO_CHECKIN_ID],
    ["input[type=password]", `${process.env.TESSARO_DEMO_CHECKIN_PIN}\uE007`],
  ]) {
    await session.type(selector, text);
  }
  await session.waitFor(
    `return document.body.innerText.includes('📡 NFC aktiv')`,
    "the check-in session",
  );

  // The page stamps each new banner text in the frame that paints it.
  await session.run(`
    window.__banners = [];
    let last = '';
    new MutationObserver(() => {
      const text = document.querySelector('[data-testid="card-banner"]')?.innerText ?? '';
      if (text && text !== last) requestAnimationFrame(() => window.__banners.push({ text, at: performance.timeOrigin + performance.now() }));
      last = text;
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
    return true;`);

  const latencies = [];
  for (let i = 0; i < placements; i++) {
    await cardControl("remove");
    // the listener notices the removal, and the kiosk's repeat filter lets the number through again
    await sleep(1200);
    const placedAt = now();
    await cardControl("place");
    const at = await session.waitFor(
      `return window.__banners.find((b) => b.at > ${placedAt} && /^📡 /.test(b.text))?.at ?? false`,
      `the banner of placement ${i + 1}`,
      10_000,
    );
    latencies.push(at - placedAt);
  }
  await cardControl("remove");

  const sorted = [...latencies].sort((a, b) => a - b);
  const pick = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
  const ms = (v) => `${v.toFixed(0)} ms`;
  console.log(
    `Kiosk tap-to-screen latency over ${placements} placements (card laid → banner painted):`,
  );
  console.log(
    `  median ${ms(pick(0.5))}, p95 ${ms(pick(0.95))}, min ${ms(sorted[0])}, max ${ms(sorted.at(-1))}`,
  );
} finally {
  await session.close();
}
