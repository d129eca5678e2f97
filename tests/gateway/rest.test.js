// Every data request form the screens send, through the real client library.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { newOffice, must, raw } from "./helpers.js";

let office;
before(async () => {
  office = await newOffice({ members: 3 });
});

test("read rows with a column list, equality filter and ordering", async () => {
  const { client, org } = office;
  const { data, error } = await client
    .from("members")
    .select("id,first_name,last_name")
    .eq("organization_id", org.id)
    .order("last_name", { ascending: false });
  assert.equal(error, null);
  assert.deepEqual(
    data.map((m) => m.last_name),
    ["Nachname2", "Nachname1", "Nachname0"],
  );
  assert.deepEqual(Object.keys(data[0]), ["id", "first_name", "last_name"]);
});

test("embedded rows along foreign keys in both directions", async () => {
  const { client, org, event } = office;
  const members = await must(
    client
      .from("members")
      .select("*,member_categories(name,color)")
      .eq("organization_id", org.id)
      .order("last_name"),
  );
  assert.equal(members[0].member_categories, null, "member without category embeds null");
  assert.deepEqual(members[1].member_categories, { name: "Gast", color: "#64748B" });
  assert.equal(members[1].first_name, "Vorname1", "star keeps the own columns");

  const link = await must(
    client
      .from("organization_members")
      .select("organizations(id,name,slug,theme_color)")
      .eq("user_id", office.user.id)
      .limit(1)
      .single(),
  );
  assert.equal(link.organizations.id, org.id);
  assert.equal(link.organizations.theme_color, null);

  const withMembers = await must(
    client.from("organizations").select("id,members(last_name)").eq("id", org.id).single(),
  );
  assert.equal(withMembers.members.length, 3, "one-to-many embeds an array");

  await must(
    client.rpc("toggle_checkin_by_member_number", {
      p_event_id: event.id,
      p_member_number: office.members[0].member_number,
    }),
  );
  const checkins = await must(
    client.from("checkins").select("event_id,events(name)").eq("member_id", office.members[0].id),
  );
  assert.deepEqual(checkins, [{ event_id: event.id, events: { name: "Mitgliederversammlung" } }]);
});

test("list filter with in.(...) and limit", async () => {
  const { client, members } = office;
  const ids = members.slice(0, 2).map((m) => m.id);
  const found = await must(client.from("members").select("id").in("id", ids));
  assert.deepEqual(found.map((m) => m.id).sort(), [...ids].sort());
  const none = await must(client.from("members").select("id").in("id", []));
  assert.deepEqual(none, []);
  const one = await must(
    client.from("members").select("id").eq("organization_id", office.org.id).limit(1),
  );
  assert.equal(one.length, 1);
});

test("singular answers: one row is an object, none or several rows are PGRST116", async () => {
  const { client, org } = office;
  const row = await must(client.from("organizations").select("id,name").eq("id", org.id).single());
  assert.equal(row.id, org.id);

  const cases = [
    {
      name: "no row",
      query: client.from("members").select("id").eq("last_name", "Niemand").single(),
      rows: 0,
    },
    {
      name: "two rows",
      query: client.from("members").select("id").eq("organization_id", org.id).limit(2).single(),
      rows: 2,
    },
  ];
  for (const c of cases) {
    const { data, error, status } = await c.query;
    assert.equal(data, null, c.name);
    assert.equal(status, 406, c.name);
    assert.equal(error.code, "PGRST116", c.name);
    assert.equal(error.details, `The result contains ${c.rows} rows`, c.name);
    assert.match(error.message, /single JSON object/, c.name);
  }
  const maybe = await client.from("members").select("id").eq("last_name", "Niemand").maybeSingle();
  assert.equal(maybe.error, null);
  assert.equal(maybe.data, null);
});

test("exact counts by HEAD and GET, including 0", async () => {
  const { client, org } = office;
  const head = await client
    .from("members")
    .select("*", { count: "exact", head: true })
    .eq("organization_id", org.id);
  assert.equal(head.error, null);
  assert.equal(head.count, 3);
  assert.equal(head.data, null);
  const zero = await client
    .from("members")
    .select("*", { count: "exact", head: true })
    .eq("organization_id", org.id)
    .eq("is_confirmed", false);
  assert.equal(zero.error, null);
  assert.equal(zero.count, 0);
  const get = await client
    .from("members")
    .select("id", { count: "exact" })
    .eq("organization_id", org.id)
    .limit(1);
  assert.equal(get.count, 3);
  assert.equal(get.data.length, 1);
});

test("insert one and many, with and without representation", async () => {
  const { client, org } = office;
  const minimal = await client
    .from("member_categories")
    .insert({ organization_id: org.id, name: "Ehrenmitglied", voting_right_type: "partial" });
  assert.equal(minimal.error, null);
  assert.equal(minimal.status, 201);
  assert.equal(minimal.data, null);
  const many = await must(
    client
      .from("member_categories")
      .insert([
        { organization_id: org.id, name: "Jugend", color: "#2563EB" },
        { organization_id: org.id, name: "Senioren", color: "#2563EB" },
      ])
      .select("name,color,voting_right_type"),
  );
  assert.deepEqual(many, [
    { name: "Jugend", color: "#2563EB", voting_right_type: "full" },
    { name: "Senioren", color: "#2563EB", voting_right_type: "full" },
  ]);
});

test("update and delete by filters; re-read shows the change", async () => {
  const { client, org } = office;
  const cat = await must(
    client
      .from("member_categories")
      .insert({ organization_id: org.id, name: "Temp" })
      .select("*")
      .single(),
  );
  const upd = await client
    .from("member_categories")
    .update({ name: "Temporär", voting_weight: 1.5 })
    .eq("id", cat.id);
  assert.equal(upd.error, null);
  assert.equal(upd.status, 204);
  const back = await must(
    client
      .from("member_categories")
      .update({ color: "#DC2626" })
      .eq("id", cat.id)
      .select("name,color,voting_weight")
      .single(),
  );
  assert.deepEqual(back, { name: "Temporär", color: "#DC2626", voting_weight: 1.5 });
  const del = await client
    .from("member_categories")
    .delete()
    .eq("id", cat.id)
    .eq("organization_id", org.id);
  assert.equal(del.error, null);
  const gone = await must(client.from("member_categories").select("id").eq("id", cat.id));
  assert.deepEqual(gone, []);
});

test("server functions return their result as the body", async () => {
  const { client, event, members } = office;
  const code = await must(client.rpc("generate_event_code", { length: 6 }));
  assert.match(code, /^[0-9A-Z]{6}$/);
  const pin = await must(client.rpc("generate_event_code", { length: 4 }));
  assert.match(pin, /^[0-9A-Z]{4}$/);
  const number = await must(client.rpc("generate_member_number", { org_id: office.org.id }));
  assert.equal(typeof number, "string");

  const actions = [];
  for (let i = 0; i < 3; i++) {
    const r = await must(
      client.rpc("toggle_checkin_by_member_number", {
        p_event_id: event.id,
        p_member_number: members[1].member_number,
      }),
    );
    assert.equal(r.success, true);
    assert.equal(r.first_name, "Vorname1");
    actions.push(r.action);
  }
  assert.deepEqual(actions, ["in", "out", "in"]);
  const unknown = await must(
    client.rpc("toggle_checkin_by_member_number", {
      p_event_id: event.id,
      p_member_number: "XXXX",
    }),
  );
  assert.deepEqual(
    { success: unknown.success, error: unknown.error },
    { success: false, error: "member_not_found" },
  );
  const rows = await must(
    client.from("checkins").select("*").eq("event_id", event.id).eq("member_id", members[1].id),
  );
  assert.equal(rows.length, 1);
  assert.equal(rows[0].is_present, true);
});

test("database errors come back in the hosted shape and status", async () => {
  const { client, org } = office;
  const other = await newOffice({ members: 0 });

  const cases = [
    {
      name: "unique violation",
      run: () =>
        client
          .from("organization_members")
          .insert({ organization_id: org.id, user_id: office.user.id, role: "org_admin" }),
      status: [409, 403],
      code: ["23505", "42501"],
    },
    {
      name: "row-level security on insert into a foreign organization",
      run: () =>
        client.from("member_categories").insert({ organization_id: other.org.id, name: "Fremd" }),
      status: [403],
      code: ["42501"],
      message: /new row violates row-level security policy/,
    },
    {
      name: "unknown column",
      run: () => client.from("members").select("id,geheim"),
      status: [400],
      code: ["42703"],
      message: /column members.geheim does not exist/,
    },
    {
      name: "unknown table",
      run: () => client.from("mitglieder").select("*"),
      status: [404],
      code: ["PGRST205"],
    },
    {
      name: "check constraint",
      run: () =>
        client
          .from("member_categories")
          .insert({ organization_id: org.id, name: "X", color: "rot" }),
      status: [400],
      code: ["23514"],
    },
    {
      name: "bad uuid",
      run: () => client.from("members").select("id").eq("id", "kein-uuid"),
      status: [400],
      code: ["22P02"],
    },
    {
      name: "unknown function",
      run: () => client.rpc("drop_everything", {}),
      status: [404],
      code: ["PGRST202"],
    },
  ];
  for (const c of cases) {
    const { error, status, data } = await c.run();
    assert.ok(error, c.name);
    assert.equal(data, null, c.name);
    assert.ok(c.status.includes(status), `${c.name}: status ${status}`);
    assert.ok(c.code.includes(error.code), `${c.name}: code ${error.code}`);
    assert.ok("details" in error && "hint" in error, c.name);
    if (c.message) assert.match(error.message, c.message, c.name);
  }
  const foreign = await must(
    other.client.from("member_categories").select("id").eq("organization_id", other.org.id),
  );
  assert.equal(foreign.length, 2, "the refused insert left the other organization unchanged");
});

test("REST answers carry Content-Range", async () => {
  const r = await raw(`/rest/v1/members?select=id&organization_id=eq.${office.org.id}`, {
    headers: {
      Authorization: `Bearer ${(await office.client.auth.getSession()).data.session.access_token}`,
      Prefer: "count=exact",
    },
  });
  assert.equal(r.status, 200);
  assert.equal(r.headers.get("content-range"), "0-2/3");
  const head = await raw(`/rest/v1/members?select=*&organization_id=eq.${office.org.id}`, {
    method: "HEAD",
    headers: {
      Authorization: `Bearer ${(await office.client.auth.getSession()).data.session.access_token}`,
      Prefer: "count=exact",
    },
  });
  assert.equal(head.status, 200);
  assert.equal(head.headers.get("content-range"), "*/3");
  assert.equal(head.text, "");
  const none = await raw("/rest/v1/members?select=*&last_name=eq.Niemand", {
    method: "HEAD",
    headers: { Prefer: "count=exact" },
  });
  assert.equal(none.headers.get("content-range"), "*/0");
});

test("values with umlauts, commas, plus signs and quotes survive filters and lists", async () => {
  const { client, org } = office;
  const names = ["Förder & Freunde, e.V. + Co", "Jugend (U18)", 'Die "Alten"', "O'Brien-Gruppe"];
  await must(
    client
      .from("member_categories")
      .insert(names.map((name) => ({ organization_id: org.id, name, color: "#2563EB" }))),
  );
  for (const name of names) {
    const rows = await must(
      client
        .from("member_categories")
        .select("name")
        .eq("organization_id", org.id)
        .eq("name", name),
    );
    assert.deepEqual(rows, [{ name }], name);
  }
  const listed = await must(
    client
      .from("member_categories")
      .select("name")
      .eq("organization_id", org.id)
      .in("name", names)
      .order("name"),
  );
  assert.deepEqual(listed.map((r) => r.name).sort(), [...names].sort());
});
