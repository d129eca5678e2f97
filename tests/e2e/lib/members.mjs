// Fixtures for the member, pending-member and dashboard journeys: events of an office
// user's organization and provisional members made through the door's own requests.
import { randomInt } from "node:crypto";
import { psql } from "./backend.mjs";
import { environment } from "./environment.mjs";

const ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789";
const code = (length) =>
  Array.from({ length }, () => ALPHABET[randomInt(ALPHABET.length)]).join("");

/** Runs SQL against the journeys' cluster and parses the last output line as JSON. */
export async function sqlJson(sql, vars = {}) {
  const out = await psql(environment.dataDir, sql, vars);
  const lines = out.trim().split("\n").filter(Boolean);
  return lines.length ? JSON.parse(lines.pop()) : null;
}

export async function organizationIdOf(email) {
  return sqlJson(
    `select to_json(m.organization_id) from public.organization_members m
       join auth.users u on u.id = m.user_id where u.email = :'email'`,
    { email },
  );
}

/** An event of the organization; a running one gets door codes the kiosk requests can use. */
export async function addEvent(
  organizationId,
  { name, status, memberCount = 0, percentage = 50, plusOne = false },
) {
  const codes = { checkinId: code(6), pin: code(4) };
  const id = await sqlJson(
    `insert into public.events (organization_id, name, event_date, quorum_percentage, quorum_plus_one, member_count,
       status, is_active, event_code, board_id, board_pin, checkin_id, checkin_pin, finished_at)
     values (:'org', :'name', now()::timestamp, :'percentage', :'plus_one', :'member_count', :'status',
       :'status' = 'running', :'c1', :'c2', :'c3', :'checkin_id', :'checkin_pin',
       case when :'status' = 'finished' then now() end)
     returning to_json(id)`,
    {
      org: organizationId,
      name,
      status,
      percentage,
      plus_one: plusOne,
      member_count: memberCount,
      c1: code(6),
      c2: code(6),
      c3: code(4),
      checkin_id: codes.checkinId,
      checkin_pin: codes.pin,
    },
  );
  return { id, codes };
}

/** Check-in rows as the toggle function leaves them, for events that no longer run. */
export async function addCheckins(
  eventId,
  memberNumbers,
  organizationId,
  { present = false } = {},
) {
  await psql(
    environment.dataDir,
    `insert into public.checkins (event_id, member_id, is_present, checked_in_at, checked_out_at)
     select :'event', m.id, :'present', now() - interval '2 hours', case when :'present' then null else now() end
       from public.members m
      where m.organization_id = :'org' and m.member_number = any (string_to_array(:'numbers', ','))`,
    { event: eventId, org: organizationId, numbers: memberNumbers.join(","), present },
  );
}

async function restRequest(path, { method = "GET", body, prefer, headers: extra = {} } = {}) {
  const headers = {
    apikey: environment.publishableKey,
    Authorization: `Bearer ${environment.publishableKey}`,
    "Content-Type": "application/json",
    ...extra,
  };
  if (prefer) headers.Prefer = prefer;
  const answer = await fetch(`${environment.backendUrl}/rest/v1/${path}`, {
    method,
    headers,
    body: body && JSON.stringify(body),
  });
  const text = await answer.text();
  if (!answer.ok) throw new Error(`Kiosk ${method} ${path}: ${answer.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

/** A request of the door kiosk: the door opens with the running event's codes, then sends its key. */
async function kioskRequest(codes, path, options = {}) {
  const opened = await restRequest("rpc/open_checkin", {
    method: "POST",
    body: { p_checkin_id: codes.checkinId, p_checkin_pin: codes.pin },
  });
  if (!opened?.key) throw new Error(`Einlass ${codes.checkinId}: ${JSON.stringify(opened)}`);
  return restRequest(path, { ...options, headers: { "x-checkin-key": opened.key } });
}

/** A provisional member as the door creates it: number from the backend, unconfirmed. */
export async function kioskCreateMember(
  codes,
  organizationId,
  firstName,
  lastName,
  categoryId = null,
) {
  const number = await kioskRequest(codes, "rpc/generate_member_number", {
    method: "POST",
    body: { org_id: organizationId },
  });
  const [row] = await kioskRequest(codes, "members?select=id,member_number,first_name,last_name", {
    method: "POST",
    prefer: "return=representation",
    body: {
      organization_id: organizationId,
      first_name: firstName,
      last_name: lastName,
      member_number: number,
      category_id: categoryId,
      is_active: true,
      is_confirmed: false,
      nfc_uid: `04${code(12)}`,
    },
  });
  return row;
}

export async function kioskToggle(codes, eventId, memberNumber) {
  const answer = await kioskRequest(codes, "rpc/toggle_checkin_by_member_number", {
    method: "POST",
    body: { p_event_id: eventId, p_member_number: memberNumber },
  });
  if (!answer.success) throw new Error(`Check-in von ${memberNumber}: ${answer.error}`);
  return answer;
}

/** A quorum finding the door records for its running event. */
export async function kioskRecordFinding(codes, eventId, label = null) {
  const answer = await kioskRequest(codes, "rpc/record_quorum_finding", {
    method: "POST",
    body: { p_event_id: eventId, p_label: label },
  });
  if (answer?.error) throw new Error(`Feststellung: ${answer.error}`);
  return answer;
}
