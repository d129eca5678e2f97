// The office's path every served window must carry: sign in, then export a finished
// meeting's attendance list, which the host saves and whose place the page reports.
import { execFileSync } from "node:child_process";
import { join } from "node:path";

/** Runs SQL against the test's cluster in `dbDir`. */
export function psql(dbDir, sql) {
  const cluster = join(process.env.TESSARO_ROOT, "backend/cluster/tessaro-cluster");
  return execFileSync(cluster, ["psql", dbDir, "-v", "ON_ERROR_STOP=1", "-qAt", "-c", sql], {
    encoding: "utf8",
  });
}

/**
 * Adds a finished meeting `name` on `date` (its codes start with `codePrefix`, three
 * letters), signs the demo user in at the window on `appPort` and exports the meeting's CSV.
 * Gives the notice the page shows once the host saved the file.
 */
export async function signInAndExport(page, { appPort, dbDir, name, date, codePrefix }) {
  const org = process.env.TESSARO_DEMO_ORGANIZATION_ID;
  const code = (n) => `${codePrefix}00${n}`;
  const pin = (n) => `${codePrefix.slice(0, 2)}0${n}`;
  psql(
    dbDir,
    `insert into public.events (organization_id, name, event_date, status, member_count,
       quorum_percentage, event_code, board_id, board_pin, checkin_id, checkin_pin, finished_at)
     values ('${org}', '${name}', '${date} 19:00', 'finished', 30, 50,
       '${code(1)}', '${code(2)}', '${pin(3)}', '${code(4)}', '${pin(5)}', now())`,
  );
  await page.goto(`http://127.0.0.1:${appPort}/login`);
  await page.fill("#login-email", process.env.TESSARO_DEMO_EMAIL);
  await page.fill("#login-password", process.env.TESSARO_DEMO_PASSWORD);
  await page.click(".login-form__submit");
  await page.waitForURL("**/dashboard");

  await page.goto(`http://127.0.0.1:${appPort}/events`);
  const card = page.locator(".event-card", { hasText: name });
  await card.getByRole("button", { name: /Export/ }).click();
  await page.getByRole("menuitem", { name: /CSV herunterladen/ }).click();
  const notice = page.locator(".export-control__notice--saved");
  await notice.waitFor({ timeout: 30_000 });
  return notice.textContent();
}
