// Slow clients: one address that opens many connections and sends its request heads a
// byte at a time holds only its own few workers, and only for the head's deadline, so the
// door's toggles are still answered at once.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import net from "node:net";
import { newOffice, openDoor, startGateway, sleep } from "./helpers.js";

let office;
before(async () => {
  office = await newOffice({ members: 5 });
});

// Opens a connection from `localAddress` that sends one header byte every `everyMs`.
function trickle(url, localAddress, everyMs) {
  const { hostname, port } = new URL(url);
  const socket = net.connect({ host: hostname, port: Number(port), localAddress });
  const seen = { answer: "", closed: false };
  const head = "GET /rest/v1/members HTTP/1.1\r\nHost: x\r\nX-Slow: " + "a".repeat(1000);
  let sent = 0;
  const timer = setInterval(() => {
    if (!socket.destroyed && sent < head.length) socket.write(head[sent++]);
  }, everyMs);
  socket.on("connect", () => socket.write(head[sent++]));
  socket.on("data", (d) => (seen.answer += d));
  socket.on("error", () => {});
  socket.on("close", () => {
    seen.closed = true;
    clearInterval(timer);
  });
  return { seen, stop: () => (clearInterval(timer), socket.destroy()) };
}

test("64 slow connections from one address leave the door's toggles answered within 1 s", async () => {
  const gw = await startGateway(["--head-deadline-seconds", "3"]);
  const slow = [];
  try {
    const { door } = await openDoor(office.event, gw.url);
    for (let i = 0; i < 64; i++) slow.push(trickle(gw.url, "127.0.0.5", 2000));
    await sleep(500);

    for (const member of office.members.concat(office.members).slice(0, 5)) {
      const started = performance.now();
      const toggled = await door.rpc("toggle_checkin_by_member_number", {
        p_event_id: office.event.id,
        p_member_number: member.member_number,
      });
      const took = performance.now() - started;
      assert.equal(toggled.error, null, "the toggle is served");
      assert.equal(toggled.data.success, true);
      assert.ok(took < 1000, `toggle answered after ${Math.round(took)} ms`);
      await sleep(800);
    }

    const refused = slow.filter((s) => s.seen.answer.startsWith("HTTP/1.1 503"));
    assert.ok(refused.length >= 64 - 32, "connections over the address's quota are refused");
    assert.match(refused[0].seen.answer, /Too many connections from this client/);
    // The admitted ones never finish their head: the deadline ends them, well before the
    // whole request's deadline.
    const deadline = Date.now() + 10000;
    while (Date.now() < deadline && !slow.every((s) => s.seen.closed)) await sleep(200);
    assert.ok(
      slow.every((s) => s.seen.closed),
      "every slow connection is closed by the head's deadline",
    );
    assert.ok(
      slow.some((s) => s.seen.answer.startsWith("HTTP/1.1 408")),
      "a head that trickles in is answered 408",
    );
  } finally {
    slow.forEach((s) => s.stop());
    await gw.stop();
  }
});
