// Fair use of the database connections: one signed-in account flooding slow reads fills
// only its own share of the pool. The door's toggle and other callers are still served,
// and the account's surplus requests are refused with 503 in the hosted shape.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import {
  client,
  PUBLISHABLE_KEY,
  newOffice,
  must,
  openDoor,
  password,
  signedInClient,
  startGateway,
  sleep,
} from "./helpers.js";

let office;
before(async () => {
  office = await newOffice({ members: 3 });
  // Enough members that reading each one's organization with all its members again runs
  // into the statement timeout.
  const rows = Array.from({ length: 1500 }, (_, i) => ({
    organization_id: office.org.id,
    first_name: `Vorname${i}`,
    last_name: `Nachname${i}`,
    member_number: `L${String(i).padStart(5, "0")}`,
    is_active: true,
    is_confirmed: true,
  }));
  await must(office.client.from("members").insert(rows));
});

test("one account flooding slow reads leaves the door and other users served", async () => {
  // Six connections: three per caller, two of them kept for RPC calls and the door.
  const gw = await startGateway([
    "--pool-size",
    "6",
    "--pool-reserved",
    "2",
    "--statement-timeout-ms",
    "2000",
    "--pool-share-wait-ms",
    "200",
  ]);
  try {
    const heavy = client(gw.url);
    await must(heavy.auth.signInWithPassword({ email: office.email, password }));
    const { door } = await openDoor(office.event, gw.url);
    const other = (await signedInClient(gw.url)).client;

    // Without the library's retries, so the refusals are seen as they are.
    const flood = Array.from({ length: 8 }, () =>
      heavy
        .from("members")
        .select("*,organizations(members(*))")
        .eq("organization_id", office.org.id)
        .retry(false)
        .then((answer) => answer),
    );
    // A refusal means the account's share is full; its reads run on until the timeout.
    const firstRefusal = await Promise.race([
      new Promise((resolve) => flood.forEach((p) => p.then((a) => a.status === 503 && resolve(a)))),
      Promise.all(flood).then(() => null),
    ]);
    assert.ok(firstRefusal, "requests over the share are refused");
    for (const member of office.members) {
      const toggled = await door.rpc("toggle_checkin_by_member_number", {
        p_event_id: office.event.id,
        p_member_number: member.member_number,
      });
      assert.equal(toggled.error, null, "the door's toggle is served");
      assert.equal(toggled.data.success, true);
    }
    const code = await other.rpc("generate_event_code", { length: 6 });
    assert.equal(code.error, null, "another user's RPC is served");
    const read = await other.from("organizations").select("id");
    assert.equal(read.error, null, "another user's read is served");

    const answers = await Promise.all(flood);
    const refused = answers.filter((a) => a.status === 503);
    for (const a of refused) {
      assert.equal(a.error.code, "PGRST003");
      assert.equal(a.error.message, "Too many concurrent requests from this caller");
      assert.match(a.error.details, /at most 3 database connections/);
      assert.ok(a.error.hint);
    }
    for (const a of answers.filter((x) => x.status !== 503))
      assert.equal(a.error.code, "57014", "the slow reads themselves end at the statement timeout");

    // The share is given back: the same account reads again.
    const after = await heavy.from("members").select("id").eq("organization_id", office.org.id);
    assert.equal(after.error, null);
    assert.equal(after.data.length, 1503);
  } finally {
    await gw.stop();
  }
});

test("requests with made-up door keys count as one anonymous caller and leave the door's lane", async () => {
  // Two connections, one kept for RPC calls and doors; one at a time per caller, no waiting.
  const gw = await startGateway([
    "--pool-size",
    "2",
    "--pool-reserved",
    "1",
    "--pool-share",
    "1",
    "--pool-share-wait-ms",
    "0",
    "--max-connections-per-client",
    "100",
  ]);
  try {
    const { door } = await openDoor(office.event, gw.url);
    const madeUp = Array.from({ length: 40 }, (_, i) =>
      fetch(`${gw.url}/rest/v1/events?select=id`, {
        headers: { apikey: PUBLISHABLE_KEY, "x-checkin-key": `erfunden-${i}-${Math.random()}` },
      }).then(async (res) => ({ status: res.status, body: await res.json() })),
    );
    // One toggle after the other, as a door works: its own share is one connection too.
    for (const member of office.members) {
      const toggled = await door.rpc("toggle_checkin_by_member_number", {
        p_event_id: office.event.id,
        p_member_number: member.member_number,
      });
      assert.equal(toggled.error, null, "the door's toggle is served");
      assert.equal(toggled.data.success, true);
    }
    const answers = await Promise.all(madeUp);
    const overShare = answers.filter((a) => a.status === 503 && a.body.code === "PGRST003");
    assert.ok(overShare.length > 0, "the made-up keys share one caller's share of the pool");
    for (const a of answers.filter((x) => x.status !== 503))
      assert.deepEqual(a.body, [], "a made-up key opens no meeting");
  } finally {
    await gw.stop();
  }
});
