// Sends N door movements over the demo organization's members as the offline door does,
// and the same again; then times the online toggle for comparison. Prints the figures.
const [url, key] = [process.env.BACKEND_URL, process.env.PUBLISHABLE_KEY];
const total = Number(process.argv[2] ?? 1000);
const BATCH = 200;

async function rpc(name, body, doorKey) {
  const headers = { apikey: key, "content-type": "application/json" };
  if (doorKey) headers["x-checkin-key"] = doorKey;
  const r = await fetch(`${url}/rest/v1/rpc/${name}`, {
    method: "POST",
    headers,
    body: JSON.stringify(body),
  });
  if (!r.ok) throw new Error(`${name}: ${r.status} ${await r.text()}`);
  return r.json();
}

const door = await rpc("open_checkin", {
  p_checkin_id: process.env.TESSARO_DEMO_CHECKIN_ID,
  p_checkin_pin: process.env.TESSARO_DEMO_CHECKIN_PIN,
});
const members = await fetch(`${url}/rest/v1/members?select=member_number&is_active=eq.true`, {
  headers: { apikey: key, "x-checkin-key": door.key },
}).then((r) => r.json());
const numbers = members.map((m) => m.member_number).filter(Boolean);

// Oldest first, 150 ms apart, all after the door opened.
const start = Date.now() - 60_000;
const present = new Map();
const journal = Array.from({ length: total }, (_, i) => {
  const number = numbers[i % numbers.length];
  const direction = present.get(number) ? "out" : "in";
  present.set(number, direction === "in");
  return {
    id: crypto.randomUUID(),
    member_number: number,
    direction,
    at: new Date(start + i * (50_000 / total)).toISOString(),
    source: i % 7 === 0 ? "hand" : "card",
    door: "Einlass Bench",
  };
});

async function send() {
  const statuses = {};
  const began = performance.now();
  for (let i = 0; i < journal.length; i += BATCH) {
    const answer = await rpc(
      "sync_door_movements",
      { p_event_id: door.id, p_movements: journal.slice(i, i + BATCH) },
      door.key,
    );
    for (const r of answer.results ?? []) statuses[r.status] = (statuses[r.status] ?? 0) + 1;
  }
  return { ms: performance.now() - began, statuses };
}

const first = await send();
console.log(
  `sync ${total} movements (${Math.ceil(total / BATCH)} requests of ≤ ${BATCH}): ${(first.ms / 1000).toFixed(2)} s`,
  JSON.stringify(first.statuses),
);
const again = await send();
console.log(
  `the same journal again: ${(again.ms / 1000).toFixed(2)} s`,
  JSON.stringify(again.statuses),
);

// The online door: one toggle request per card, as the banner waits for it.
const times = [];
for (let i = 0; i < 60; i++) {
  const began = performance.now();
  await rpc(
    "toggle_checkin_by_member_number",
    { p_event_id: door.id, p_member_number: numbers[i % numbers.length], p_source: "card" },
    door.key,
  );
  times.push(performance.now() - began);
}
times.sort((a, b) => a - b);
const at = (q) => times[Math.floor(q * (times.length - 1))].toFixed(2);
console.log(`online toggle request, 60 cards: p50 ${at(0.5)} ms, p95 ${at(0.95)} ms`);
