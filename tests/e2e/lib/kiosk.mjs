// Door kiosk fixtures: an organization with a running, a planned and a finished event,
// each with its own freshly drawn check-in codes.
import { randomInt } from "node:crypto";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { psql } from "./backend.mjs";
import { e2eDir } from "./paths.mjs";

const LETTERS = "ABCDEFGHJKLMNPQRSTUVWXYZ";
const ALPHABET = LETTERS + "0123456789";

// Letters first, so that typing the code in lower case really changes it.
function code(length) {
  let text = LETTERS[randomInt(LETTERS.length)];
  while (text.length < length) text += ALPHABET[randomInt(ALPHABET.length)];
  return text;
}

let fixtureCount = 0;

/** Members 5001–5005 (Albers, Brandt, Conrad, Dahl, Engel) are active, 5006 (Fuchs) is not. */
export async function createKioskEvent(dataDir) {
  const codes = {
    running: { checkinId: code(6), pin: code(4) },
    planned: { checkinId: code(6), pin: code(4) },
    finished: { checkinId: code(6), pin: code(4) },
  };
  const sql = await readFile(path.join(e2eDir, "fixtures/kiosk-event.sql"), "utf8");
  const out = await psql(dataDir, sql, {
    slug: `tuerstadt-${process.pid}-${++fixtureCount}-${code(4).toLowerCase()}`,
    running_id: codes.running.checkinId,
    running_pin: codes.running.pin,
    planned_id: codes.planned.checkinId,
    planned_pin: codes.planned.pin,
    finished_id: codes.finished.checkinId,
    finished_pin: codes.finished.pin,
  });
  const ids = JSON.parse(out.trim().split("\n").filter(Boolean).pop());
  return { ...ids, codes };
}

/** Opens the kiosk of a running event from the entry screen and waits for its list. */
export async function openKiosk(page, { checkinId, pin }) {
  await page.goto("/checkin");
  await page.getByLabel("Einlass-ID").fill(checkinId);
  await page.getByLabel("PIN").fill(pin);
  await page.getByRole("button", { name: "Einlass öffnen" }).click();
  await page.getByText("📡 NFC aktiv").waitFor();
}

/** The kiosk rows of one attendance group ("in", "out", "absent") as "Last, First". */
export function groupNames(page, tone) {
  return page.getByTestId(`group-${tone}`).getByTestId("member-name").allInnerTexts();
}
