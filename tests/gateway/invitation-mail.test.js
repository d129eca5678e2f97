// Invitations leave the database as mail: the gateway takes them off the queue and writes
// them to the outbox, where the invited colleague finds the code that lets them join.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { newOffice, uniqueEmail, client, password, must, sleep, DATA_DIR } from "./helpers.js";

const outboxDir = `${DATA_DIR}/gateway/outbox`;
const tool = new URL("../../backend/cluster/tessaro-cluster", import.meta.url).pathname;
const sql = (statement) =>
  execFileSync(tool, ["psql", process.env.GATEWAY_DB_DIR, "-tAc", statement], {
    encoding: "utf8",
  }).trim();

async function invitationFileFor(address) {
  for (let i = 0; i < 100; i++) {
    let names = [];
    try {
      names = readdirSync(outboxDir).filter((n) => n.includes("-invitation-"));
    } catch {
      /* no outbox yet */
    }
    for (const name of names) {
      const path = `${outboxDir}/${name}`;
      const text = readFileSync(path, "utf8");
      if (text.startsWith(`An: ${address}\n`)) return { path, text };
    }
    await sleep(100);
  }
  return null;
}

test("an invitation by the board arrives in the outbox with a code the colleague can use", async () => {
  const board = await newOffice({ members: 0 });
  const address = uniqueEmail("kollegin");
  const invitation = await must(
    board.client.rpc("invite_colleague", { p_email: address, p_role: "office" }),
  );

  const mail = await invitationFileFor(address);
  assert.ok(mail, "an invitation file for the colleague in the outbox");
  assert.equal(statSync(mail.path).mode & 0o777, 0o600, "readable by the owner only");
  assert.match(mail.text, new RegExp(`^Betreff: Einladung zu ${board.org.name} in Tessaro$`, "m"));
  const code = mail.text.match(/Einladungscode: (\S+)/)?.[1];
  assert.equal(code, invitation.code, "the code shown to the board");
  assert.match(mail.text, /Einladung annehmen/);

  assert.equal(
    sql("select count(*) from private.mail_queue"),
    "0",
    "the queue is empty afterwards",
  );
  const log = readFileSync(`${DATA_DIR}/gateway.log`, "utf8");
  assert.ok(log.includes(`"to":"${address}"`), "the log names the recipient");
  assert.ok(!log.includes(code), "but never the code");

  const colleague = client();
  await must(colleague.auth.signUp({ email: address, password }));
  const joined = await must(colleague.rpc("accept_invitation", { p_code: code }));
  assert.deepEqual(joined, { organization_id: board.org.id, role: "office" });
});
