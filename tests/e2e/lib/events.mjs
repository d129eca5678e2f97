// Fixtures and checks for the events journeys: events and check-ins written straight into
// the cluster, and the report turned into PDF text and a picture.
import { execFile } from "node:child_process";
import { randomInt } from "node:crypto";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { psql } from "./backend.mjs";
import { environment } from "./environment.mjs";
import { artifactsDir } from "./paths.mjs";
import { sqlJson } from "./members.mjs";

const run = promisify(execFile);
const ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789";
const code = (length) =>
  Array.from({ length }, () => ALPHABET[randomInt(ALPHABET.length)]).join("");

/** "YYYY-MM-DD" of a day relative to today in Berlin. */
export function berlinDay(offsetDays = 0) {
  const day = new Date(Date.now() + offsetDays * 86_400_000);
  return new Intl.DateTimeFormat("en-CA", { timeZone: "Europe/Berlin" }).format(day);
}

/** An event with a given wall time ("2027-07-15 19:30"), status and finish time. */
export async function insertEvent(
  organizationId,
  {
    name,
    eventDate,
    status = "planned",
    memberCount = 0,
    percentage = 50,
    plusOne = false,
    location = null,
    finishedAgo = null,
    deleteAt = null,
  },
) {
  return sqlJson(
    `insert into public.events (organization_id, name, location, event_date, quorum_percentage, quorum_plus_one, member_count,
       status, is_active, event_code, board_id, board_pin, checkin_id, checkin_pin, finished_at, delete_at)
     values (:'org', :'name', nullif(:'location', ''), :'event_date', :'percentage', :'plus_one', :'member_count', :'status',
       :'status' = 'running', :'c1', :'c2', :'c3', :'c4', :'c5',
       case when :'status' = 'finished' then now() - nullif(:'finished_ago', '')::interval end, nullif(:'delete_at', '')::timestamptz)
     returning to_json(id)`,
    {
      org: organizationId,
      name,
      location: location ?? "",
      event_date: eventDate,
      status,
      percentage,
      plus_one: plusOne,
      member_count: memberCount,
      finished_ago: finishedAgo ?? "0 seconds",
      delete_at: deleteAt ?? "",
      c1: code(6),
      c2: code(6),
      c3: code(4),
      c4: code(6),
      c5: code(4),
    },
  );
}

/** One check-in row for the member with this number; times as Berlin wall time or null. */
export async function insertCheckin(
  eventId,
  organizationId,
  memberNumber,
  { present, inAt, outAt = null },
) {
  await psql(
    environment.dataDir,
    `insert into public.checkins (event_id, member_id, is_present, checked_in_at, checked_out_at)
     select :'event', m.id, :'present', (:'in_at')::timestamp at time zone 'Europe/Berlin',
            (nullif(:'out_at', ''))::timestamp at time zone 'Europe/Berlin'
       from public.members m where m.organization_id = :'org' and m.member_number = :'number'`,
    {
      event: eventId,
      org: organizationId,
      number: memberNumber,
      present,
      in_at: inAt,
      out_at: outAt ?? "",
    },
  );
}

export async function eventRow(eventId) {
  return sqlJson(
    `select to_json(e) from (select name, status, is_active, event_date::text as event_date, finished_at, delete_at,
       event_code, board_id, board_pin, checkin_id, checkin_pin from public.events where id = :'id') e`,
    { id: eventId },
  );
}

export async function eventsOf(organizationId) {
  return (
    (await sqlJson(
      `select coalesce(json_agg(json_build_object('id', id, 'name', name, 'status', status, 'event_date', event_date::text)
         order by event_date), '[]') from public.events where organization_id = :'org'`,
      { org: organizationId },
    )) ?? []
  );
}

/** Renders a PDF to text, and its first page to a PNG among the artifacts. */
export async function pdfTextAndPicture(pdf, artifactName) {
  const dir = await mkdtemp(path.join(os.tmpdir(), "tessaro-report-"));
  try {
    const file = path.join(dir, "report.pdf");
    await writeFile(file, pdf);
    const { stdout: text } = await run("pdftotext", ["-layout", "-enc", "UTF-8", file, "-"]);
    await mkdir(artifactsDir, { recursive: true });
    await run("pdftoppm", [
      "-png",
      "-r",
      "80",
      "-f",
      "1",
      "-l",
      "1",
      "-singlefile",
      file,
      path.join(artifactsDir, artifactName),
    ]);
    return text;
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}
