// Tap-to-screen latency of the door kiosk in the real window: from laying the virtual
// member card on the virtual reader to the card event reaching the page (the reader's and
// the host's share) and to the check-in banner painted (adding the UI's and the backend's).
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

  // The page stamps each card event as it arrives, and each new banner text in the frame
  // that paints it.
  await session.run(`
    window.__reads = [];
    await window.__TESSARO_HOST__.listen('nfc-card-read', () =>
      window.__reads.push(performance.timeOrigin + performance.now()));
    window.__banners = [];
    let last = '';
    new MutationObserver(() => {
      const text = document.querySelector('[data-testid="card-banner"]')?.innerText ?? '';
      if (text && text !== last) requestAnimationFrame(() => window.__banners.push({ text, at: performance.timeOrigin + performance.now() }));
      last = text;
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
    return true;`);

  const latencies = [];
  const readLatencies = [];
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
    const readAt = await session.run(
      `return window.__reads.find((at) => at > ${placedAt}) ?? null`,
    );
    latencies.push(at - placedAt);
    if (readAt !== null) readLatencies.push(readAt - placedAt);
  }
  await cardControl("remove");

  const figures = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const pick = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
    return { median: pick(0.5), p95: pick(0.95), min: sorted[0], max: sorted.at(-1) };
  };
  const ms = (v) => `${v.toFixed(0)} ms`;
  const line = (f) =>
    `median ${ms(f.median)}, p95 ${ms(f.p95)}, min ${ms(f.min)}, max ${ms(f.max)}`;
  const read = figures(readLatencies);
  const painted = figures(latencies);
  console.log(`Kiosk tap-to-screen latency over ${placements} placements:`);
  console.log(`  card laid → nfc-card-read in the page (${readLatencies.length}): ${line(read)}`);
  console.log(`  card laid → banner painted (${latencies.length}):            ${line(painted)}`);
  console.log(
    `  difference, the UI's and the backend's share: median ${ms(painted.median - read.median)}, p95 ${ms(painted.p95 - read.p95)}`,
  );
} finally {
  await session.close();
}
