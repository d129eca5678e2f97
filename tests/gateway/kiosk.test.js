// The door kiosk: without a signed-in user, the check-in ID and PIN headers open
// exactly one running event's data and nothing else.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { client, kioskClient, newOffice, must } from "./helpers.js";

let office;
let neighbour;
before(async () => {
  office = await newOffice({ members: 3 });
  neighbour = await newOffice({ members: 2 });
});

test("the kiosk finds its running event by ID and PIN as a singular answer", async () => {
  const { event } = office;
  const kiosk = kioskClient(event);
  const found = await must(
    kiosk
      .from("events")
      .select("id,name,member_count,quorum_percentage,quorum_plus_one")
      .eq("checkin_id", event.checkin_id)
      .eq("checkin_pin", event.checkin_pin)
      .eq("status", "running")
      .single(),
  );
  assert.deepEqual(found, {
    id: event.id,
    name: "Mitgliederversammlung",
    member_count: 3,
    quorum_percentage: 50,
    quorum_plus_one: false,
  });
  const org = await must(
    kiosk.from("events").select("organization_id").eq("id", event.id).single(),
  );
  assert.equal(org.organization_id, office.org.id);

  const wrong = kioskClient({ checkin_id: event.checkin_id, checkin_pin: "0000" });
  const miss = await wrong
    .from("events")
    .select("id")
    .eq("checkin_id", event.checkin_id)
    .eq("checkin_pin", "0000")
    .single();
  assert.equal(miss.error.code, "PGRST116");
});

test("the kiosk reads the members, categories and check-ins of its organization only", async () => {
  const { event, org } = office;
  const kiosk = kioskClient(event);
  const members = await must(
    kiosk
      .from("members")
      .select("*,member_categories(name,voting_right_type)")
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
  const kiosk = kioskClient(event);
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
      .select("*")
      .single(),
  );
  assert.equal(created.is_confirmed, false);
  const card = await kiosk
    .from("members")
    .update({ nfc_uid: "04A1B2C3D4E5F6" })
    .eq("id", created.id);
  assert.equal(card.error, null);
  const pending = await must(
    office.client.from("members").select("nfc_uid").eq("id", created.id).single(),
  );
  assert.equal(pending.nfc_uid, "04A1B2C3D4E5F6");
});

test("without the headers, or with another event's codes, nothing opens", async () => {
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

  const other = kioskClient(neighbour.event);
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
});
