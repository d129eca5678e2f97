// The door kiosk: without a signed-in user, open_checkin trades a running event's
// check-in ID and PIN for a door key, and that key opens exactly the door's data of
// that event and nothing else.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { request } from "node:http";
import {
  BACKEND_URL,
  PUBLISHABLE_KEY,
  client,
  doorClient,
  newOffice,
  must,
  openDoor as openDoorWithKey,
  raw,
} from "./helpers.js";

const MEMBER_COLUMNS = "id,member_number,first_name,last_name,category_id";

let office;
let neighbour;
before(async () => {
  office = await newOffice({ members: 3 });
  neighbour = await newOffice({ members: 2 });
});

async function openDoor(event) {
  return (await openDoorWithKey(event)).door;
}

test("the door opens its running event by ID and PIN and gets a door key", async () => {
  const { event } = office;
  const opened = await must(
    client().rpc("open_checkin", {
      p_checkin_id: event.checkin_id,
      p_checkin_pin: event.checkin_pin,
    }),
  );
  const { key, ...fields } = opened;
  assert.match(key, /^[0-9a-f]{64}$/);
  assert.deepEqual(fields, {
    id: event.id,
    name: "Mitgliederversammlung",
    member_count: 3,
    quorum_percentage: 50,
    quorum_plus_one: false,
  });
  const kiosk = doorClient(key);
  const org = await must(
    kiosk.from("events").select("organization_id").eq("id", event.id).single(),
  );
  assert.equal(org.organization_id, office.org.id);

  const wrong = await must(
    client().rpc("open_checkin", { p_checkin_id: event.checkin_id, p_checkin_pin: "0000" }),
  );
  assert.deepEqual(wrong, { error: "not_found" });

  const byCodes = client(undefined, {
    global: { headers: { "x-checkin-id": event.checkin_id, "x-checkin-pin": event.checkin_pin } },
  });
  assert.deepEqual(await must(byCodes.from("events").select("id")), []);
});

test("the kiosk reads the members, categories and check-ins of its organization only", async () => {
  const { event, org } = office;
  const kiosk = await openDoor(event);
  const members = await must(
    kiosk
      .from("members")
      .select(`${MEMBER_COLUMNS},is_active,member_categories(name,voting_right_type)`)
      .eq("organization_id", org.id)
      .eq("is_active", true)
      .order("last_name"),
  );
  assert.equal(members.length, 3);
  assert.deepEqual(members[1].member_categories, { name: "Gast", voting_right_type: "none" });
  const categories = await must(
    kiosk
      .from("member_categories")
      .select("id,name,voting_right_type")
      .eq("organization_id", org.id)
      .order("name"),
  );
  assert.equal(categories.length, 2);

  for (const column of ["*", "email", "nfc_uid", "created_at"]) {
    const hidden = await kiosk.from("members").select(column).eq("organization_id", org.id);
    assert.equal(hidden.error?.code, "42501", `members.${column} stays hidden from the door`);
  }

  const foreignMembers = await must(
    kiosk.from("members").select("id").eq("organization_id", neighbour.org.id),
  );
  assert.deepEqual(foreignMembers, []);
  const foreignEvents = await must(kiosk.from("events").select("id").eq("id", neighbour.event.id));
  assert.deepEqual(foreignEvents, []);
  const allEvents = await must(kiosk.from("events").select("id"));
  assert.deepEqual(
    allEvents.map((e) => e.id),
    [event.id],
    "no other running event can be listed",
  );
});

test("toggle, provisional member and card UID work at the door", async () => {
  const { event, org } = office;
  const kiosk = await openDoor(event);
  const toggled = await must(
    kiosk.rpc("toggle_checkin_by_member_number", {
      p_event_id: event.id,
      p_member_number: office.members[2].member_number,
    }),
  );
  assert.equal(toggled.success, true);
  const checkins = await must(kiosk.from("checkins").select("*").eq("event_id", event.id));
  assert.ok(checkins.some((c) => c.member_id === office.members[2].id && c.is_present));

  const number = await must(kiosk.rpc("generate_member_number", { org_id: org.id }));
  const created = await must(
    kiosk
      .from("members")
      .insert({
        organization_id: org.id,
        first_name: "Neu",
        last_name: "Gast",
        member_number: number,
        category_id: null,
        is_active: true,
        is_confirmed: false,
      })
      .select(MEMBER_COLUMNS)
      .single(),
  );
  assert.deepEqual(
    { ...created, id: typeof created.id },
    {
      id: "string",
      member_number: number,
      first_name: "Neu",
      last_name: "Gast",
      category_id: null,
    },
  );
  const card = await kiosk
    .from("members")
    .update({ nfc_uid: "04A1B2C3D4E5F6" })
    .eq("id", created.id);
  assert.equal(card.error, null);
  const pending = await must(
    office.client.from("members").select("nfc_uid,is_confirmed").eq("id", created.id).single(),
  );
  assert.deepEqual(pending, { nfc_uid: "04A1B2C3D4E5F6", is_confirmed: false });
});

test("the door creates one member per request", async () => {
  const { org } = office;
  const kiosk = await openDoor(office.event);
  const numbers = [];
  for (let i = 0; i < 2; i++)
    numbers.push(await must(kiosk.rpc("generate_member_number", { org_id: org.id })));
  const bulk = await kiosk.from("members").insert(
    numbers.map((number, i) => ({
      organization_id: org.id,
      first_name: "Massen",
      last_name: `Gast ${i}`,
      member_number: number,
      is_active: true,
      is_confirmed: false,
    })),
  );
  assert.equal(bulk.error?.code, "42501");
  const count = await office.client
    .from("members")
    .select("id", { count: "exact", head: true })
    .eq("organization_id", org.id)
    .eq("first_name", "Massen");
  assert.equal(count.count, 0);
});

test("without a door key, with another event's key or signed in, nothing opens", async () => {
  const anon = client();
  assert.deepEqual(
    await must(anon.from("members").select("id").eq("organization_id", office.org.id)),
    [],
  );
  assert.deepEqual(
    await must(anon.from("checkins").select("id").eq("event_id", office.event.id)),
    [],
  );
  const toggle = await anon.rpc("toggle_checkin_by_member_number", {
    p_event_id: office.event.id,
    p_member_number: office.members[0].member_number,
  });
  assert.ok(toggle.error || toggle.data.success === false);

  const other = await openDoor(neighbour.event);
  const insert = await other.from("members").insert({
    organization_id: office.org.id,
    first_name: "X",
    last_name: "Y",
    is_active: true,
    is_confirmed: false,
  });
  assert.ok(insert.error);
  assert.equal(insert.error.code, "42501");
  const count = await office.client
    .from("members")
    .select("*", { count: "exact", head: true })
    .eq("organization_id", office.org.id)
    .eq("first_name", "X");
  assert.equal(count.count, 0);

  // the neighbour's signed-in window sends the office's door key along
  const { key } = await must(
    client().rpc("open_checkin", {
      p_checkin_id: office.event.checkin_id,
      p_checkin_pin: office.event.checkin_pin,
    }),
  );
  const token = (await neighbour.client.auth.getSession()).data.session.access_token;
  const stranger = await raw(
    `/rest/v1/events?select=id,event_code,board_id,board_pin&id=eq.${office.event.id}`,
    { headers: { Authorization: `Bearer ${token}`, "x-checkin-key": key } },
  );
  assert.equal(stranger.status, 200);
  assert.deepEqual(stranger.json, []);
});

// The gateway tells the database the caller's own address; loopback addresses other than
// 127.0.0.1 stand for other machines, and a forwarded-for header of the caller's own changes
// nothing.
function openFrom(localAddress, pair) {
  const url = new URL(`${BACKEND_URL}/rest/v1/rpc/open_checkin`);
  const body = JSON.stringify(pair);
  return new Promise((resolve, reject) => {
    const req = request(
      url,
      {
        method: "POST",
        localAddress,
        headers: {
          apikey: PUBLISHABLE_KEY,
          authorization: `Bearer ${PUBLISHABLE_KEY}`,
          "content-type": "application/json",
          "x-forwarded-for": "203.0.113.9",
        },
      },
      (res) => {
        let text = "";
        res.setEncoding("utf8");
        res.on("data", (chunk) => (text += chunk));
        res.on("end", () => resolve({ status: res.statusCode, json: JSON.parse(text) }));
      },
    );
    req.on("error", reject);
    req.end(body);
  });
}

test("after ten wrong tries a client gets no door opened, also with the right pair", async () => {
  for (let i = 0; i < 10; i++) {
    const guess = await openFrom("127.0.0.23", {
      p_checkin_id: `GUESS${i}`,
      p_checkin_pin: "0000",
    });
    assert.deepEqual(guess, { status: 200, json: { error: "not_found" } });
  }
  const pair = { p_checkin_id: office.event.checkin_id, p_checkin_pin: office.event.checkin_pin };
  assert.deepEqual(await openFrom("127.0.0.23", pair), {
    status: 429,
    json: { error: "too_many_attempts" },
  });
  const other = await openFrom("127.0.0.24", pair);
  assert.equal(other.status, 200);
  assert.equal(other.json.id, office.event.id);
});

test("another client's wrong PINs do not keep a door that knows the right pair shut", async () => {
  const id = office.event.checkin_id;
  for (let i = 0; i < 10; i++) {
    const guess = await openFrom("127.0.0.25", { p_checkin_id: id, p_checkin_pin: `X${i}0` });
    assert.deepEqual(guess, { status: 200, json: { error: "not_found" } });
  }
  const pair = { p_checkin_id: id, p_checkin_pin: office.event.checkin_pin };
  assert.equal((await openFrom("127.0.0.25", pair)).status, 429, "the guesser waits");
  const door = await openFrom("127.0.0.26", pair);
  assert.equal(door.status, 200, "a door without failures opens");
  assert.equal(door.json.id, office.event.id);
});
