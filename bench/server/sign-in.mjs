// Signs the office users in through the server's TLS front, as the program does, and
// turns each line "office|<e-mail>|<organization id>|<event id>" of stdin into
// "office|<access token>|<organization id>|<event id>" on stdout.
// Environment: SERVER_URL, PUBLISHABLE_KEY, BENCH_OFFICE_PASSWORD (NODE_EXTRA_CA_CERTS
// names the server's certificate).
import { createInterface } from "node:readline";

const { SERVER_URL: url, PUBLISHABLE_KEY: key, BENCH_OFFICE_PASSWORD: password } = process.env;
for await (const line of createInterface({ input: process.stdin })) {
  const [kind, email, organization, event] = line.split("|");
  if (kind !== "office") continue;
  const answer = await fetch(`${url}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: key, "content-type": "application/json" },
    body: JSON.stringify({ email, password }),
  });
  const body = await answer.json().catch(() => ({}));
  if (!answer.ok || typeof body.access_token !== "string") {
    console.error(`Anmeldung von ${email} fehlgeschlagen: HTTP ${answer.status} ${body.msg ?? ""}`);
    process.exit(1);
  }
  console.log(["office", body.access_token, organization, event].join("|"));
}
