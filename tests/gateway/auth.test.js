// Auth API: sign-up, sign-in, renewal, sign-out and user changes as the client library sees them.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  client,
  signedInClient,
  uniqueEmail,
  password,
  raw,
  linkFor,
  outboxMessages,
  startGateway,
  sleep,
  must,
  BACKEND_URL,
} from "./helpers.js";

const messagesTo = (address) => outboxMessages().filter((m) => m.startsWith(`An: ${address}\n`));

// Confirmation required, 2 s tokens, no refresh grace, 3 failed sign-ins allowed.
let strict;
// Only one outgoing message per hour.
let mailcap;
before(async () => {
  strict = await startGateway([
    "--require-email-confirmation",
    "--jwt-expiry",
    "2",
    "--refresh-reuse-seconds",
    "0",
    "--signin-max-failures",
    "3",
  ]);
  mailcap = await startGateway(["--require-email-confirmation", "--emails-per-hour", "1"]);
});
after(async () => {
  await strict?.stop();
  await mailcap?.stop();
});

test("sign-up without confirmation answers with a session; sign-in, user and password change", async () => {
  const c = client();
  const email = uniqueEmail("Anna");
  const signUp = await c.auth.signUp({ email, password, options: { data: {} } });
  assert.equal(signUp.error, null);
  assert.equal(signUp.data.user.email, email.toLowerCase());
  assert.ok(signUp.data.session.access_token);

  const signIn = await c.auth.signInWithPassword({ email, password });
  assert.equal(signIn.error, null);
  const { session, user } = signIn.data;
  assert.equal(user.id, signUp.data.user.id);
  assert.equal(session.token_type, "bearer");
  assert.ok(session.expires_at > Date.now() / 1000);
  const claims = JSON.parse(Buffer.from(session.access_token.split(".")[1], "base64url"));
  assert.equal(claims.role, "authenticated");
  assert.equal(claims.aud, "authenticated");
  assert.equal(claims.sub, user.id);
  assert.equal(claims.email, email.toLowerCase());
  assert.ok(claims.session_id);

  const got = await c.auth.getUser();
  assert.equal(got.error, null);
  assert.equal(got.data.user.id, user.id);

  const changed = await c.auth.updateUser({ password: "neues-geheimnis" });
  assert.equal(changed.error, null);
  const old = await client().auth.signInWithPassword({ email, password });
  assert.match(old.error.message, /Invalid login credentials/);
  const fresh = await client().auth.signInWithPassword({ email, password: "neues-geheimnis" });
  assert.equal(fresh.error, null);
});

test("sign-in and sign-up errors carry the hosted message fragments", async () => {
  const existing = await signedInClient();
  const c = client();
  const cases = [
    {
      name: "wrong password",
      run: () => c.auth.signInWithPassword({ email: existing.email, password: "falsch-123" }),
      fragment: "Invalid login credentials",
      status: 400,
    },
    {
      name: "unknown address",
      run: () => c.auth.signInWithPassword({ email: uniqueEmail(), password }),
      fragment: "Invalid login credentials",
      status: 400,
    },
    {
      name: "registered twice",
      run: () => c.auth.signUp({ email: existing.email, password }),
      fragment: "User already registered",
      status: 422,
    },
    {
      name: "short password",
      run: () => c.auth.signUp({ email: uniqueEmail(), password: "12345" }),
      fragment: "Password should be at least 6 characters",
      status: 422,
    },
    {
      name: "bad address",
      run: () => c.auth.signUp({ email: "kein-at-zeichen", password }),
      fragment: "Unable to validate email address: invalid format",
      status: 400,
    },
    {
      name: "quoted address",
      run: () => c.auth.signUp({ email: "x'@a.de;--", password }),
      fragment: "Unable to validate email address: invalid format",
      status: 400,
    },
  ];
  for (const k of cases) {
    const { data, error } = await k.run();
    assert.ok(error, k.name);
    assert.ok(error.message.includes(k.fragment), `${k.name}: ${error.message}`);
    assert.equal(error.status, k.status, k.name);
    assert.equal(data.session ?? null, null, k.name);
  }
});

test('with confirmation required: no session, "Email not confirmed", then the link confirms', async () => {
  const c = client(strict.url);
  const email = uniqueEmail("bestaetigen");
  const signUp = await c.auth.signUp({ email, password });
  assert.equal(signUp.error, null);
  assert.equal(signUp.data.session, null);
  assert.equal(signUp.data.user.email, email);
  assert.ok(signUp.data.user.confirmation_sent_at);

  const early = await c.auth.signInWithPassword({ email, password });
  assert.ok(early.error.message.includes("Email not confirmed"));

  const link = linkFor(email);
  assert.ok(link, "confirmation message in the outbox");
  assert.ok(link.startsWith(strict.url + "/auth/v1/verify?"));
  const page = await fetch(link);
  assert.equal(page.status, 200);
  assert.match(await page.text(), /bestätigt/);
  const reused = await fetch(link);
  assert.equal(reused.status, 403, "a link works once");

  const later = await c.auth.signInWithPassword({ email, password });
  assert.equal(later.error, null);
});

test('"Email rate limit exceeded" once the outgoing messages are used up', async () => {
  const c = client(mailcap.url);
  const first = await c.auth.signUp({ email: uniqueEmail(), password });
  assert.equal(first.error, null);
  const second = await c.auth.signUp({ email: uniqueEmail(), password });
  assert.ok(second.error.message.includes("Email rate limit exceeded"));
  assert.equal(second.error.status, 429);
});

async function confirmedSignIn(url) {
  const c = client(url);
  const email = uniqueEmail();
  await c.auth.signUp({ email, password });
  await fetch(linkFor(email));
  const { data, error } = await c.auth.signInWithPassword({ email, password });
  assert.equal(error, null);
  return { c, email, session: data.session };
}

test("an expired access token is refused and the session renews with its refresh token", async () => {
  const { c, session } = await confirmedSignIn(strict.url);
  await sleep(2500);
  const stale = await raw("/rest/v1/member_categories?select=id", {
    url: strict.url,
    headers: { Authorization: `Bearer ${session.access_token}` },
  });
  assert.equal(stale.status, 401);
  assert.equal(stale.json.code, "PGRST303");
  assert.equal(stale.json.message, "JWT expired");

  const renewed = await c.auth.getSession();
  assert.equal(renewed.error, null);
  assert.notEqual(renewed.data.session.access_token, session.access_token);
  assert.notEqual(renewed.data.session.refresh_token, session.refresh_token);
  const { error } = await c.from("member_categories").select("id");
  assert.equal(error, null, "the renewed token is accepted");
});

test("refresh tokens rotate; reuse of a rotated token ends the whole session", async () => {
  const { c, session } = await confirmedSignIn(strict.url);
  const first = await c.auth.refreshSession();
  assert.equal(first.error, null);
  const rotated = first.data.session.refresh_token;
  assert.notEqual(rotated, session.refresh_token);

  const replay = await client(strict.url).auth.refreshSession({
    refresh_token: session.refresh_token,
  });
  assert.ok(replay.error.message.includes("Already Used"), replay.error.message);
  const afterReplay = await client(strict.url).auth.refreshSession({ refresh_token: rotated });
  assert.ok(afterReplay.error, "the newest token of the family is revoked as well");
  assert.match(afterReplay.error.message, /Refresh Token Not Found/);
});

test("within the grace period a second refresh with the same token still works", async () => {
  const { session } = await signedInClient();
  const a = await client().auth.refreshSession({ refresh_token: session.refresh_token });
  const b = await client().auth.refreshSession({ refresh_token: session.refresh_token });
  assert.equal(a.error, null);
  assert.equal(b.error, null);
});

test("failed sign-ins are limited per address", async () => {
  const { email } = await confirmedSignIn(strict.url);
  const c = client(strict.url);
  for (let i = 0; i < 3; i++) {
    const r = await c.auth.signInWithPassword({ email, password: "falsch-" + i });
    assert.match(r.error.message, /Invalid login credentials/);
  }
  const blocked = await c.auth.signInWithPassword({ email, password });
  assert.equal(blocked.error.status, 429, "even the right password waits");
  assert.equal(blocked.error.code, "over_request_rate_limit");
  const waitInMessage = Number(/after (\d+) seconds/.exec(blocked.error.message)?.[1]);
  assert.ok(waitInMessage > 290 && waitInMessage <= 300, blocked.error.message);

  // Clients that read HTTP see the same time as a Retry-After header and in the body.
  const answer = await raw("/auth/v1/token?grant_type=password", {
    method: "POST",
    url: strict.url,
    headers: { "content-type": "application/json", origin: "tessaro://app" },
    body: JSON.stringify({ email, password }),
  });
  assert.equal(answer.status, 429);
  const retryAfter = Number(answer.headers.get("retry-after"));
  assert.ok(retryAfter > 0 && retryAfter <= waitInMessage, `Retry-After ${retryAfter}`);
  assert.equal(answer.json.retry_after, retryAfter);
  assert.match(answer.headers.get("access-control-expose-headers"), /Retry-After/);
  const other = await confirmedSignIn(strict.url);
  assert.ok(other.session, "another address is not affected");
});

test("parallel wrong passwords cannot pass the limit; the address stays locked, others do not", async () => {
  const { email } = await confirmedSignIn(strict.url);
  const tries = await Promise.all(
    Array.from({ length: 20 }, (_, i) =>
      client(strict.url).auth.signInWithPassword({ email, password: "falsch-" + i }),
    ),
  );
  const statuses = tries.map((t) => t.error.status);
  assert.equal(statuses.filter((s) => s === 400).length, 3, statuses.join(","));
  assert.equal(statuses.filter((s) => s === 429).length, 17, statuses.join(","));
  for (const t of tries.filter((x) => x.error.status === 429)) {
    assert.equal(t.error.code, "over_request_rate_limit");
    assert.match(t.error.message, /you can only request this after \d+ seconds/);
  }
  const right = await client(strict.url).auth.signInWithPassword({ email, password });
  assert.equal(right.error.status, 429, "the right password waits too");
  const other = await confirmedSignIn(strict.url);
  assert.ok(other.session, "another address is not affected");
});

test("password checks and sign-ups have ceilings answered as the hosted API does", async () => {
  const cases = [
    {
      name: "password checks per second",
      flags: ["--password-checks-per-second", "2"],
      run: (c) => c.auth.signInWithPassword({ email: uniqueEmail(), password }),
      passed: 400,
    },
    {
      name: "sign-ups per client",
      flags: ["--signups-per-hour-per-client", "2"],
      run: (c) => c.auth.signUp({ email: uniqueEmail(), password }),
      passed: 200,
    },
    {
      name: "sign-ups altogether",
      flags: ["--signups-per-hour", "2"],
      run: (c) => c.auth.signUp({ email: uniqueEmail(), password }),
      passed: 200,
    },
  ];
  for (const k of cases) {
    const gw = await startGateway(k.flags);
    try {
      const answers = await Promise.all(Array.from({ length: 5 }, () => k.run(client(gw.url))));
      const statuses = answers.map((a) => a.error?.status ?? 200);
      assert.equal(statuses.filter((s) => s === k.passed).length, 2, `${k.name}: ${statuses}`);
      const refused = answers.filter((a) => a.error?.status === 429);
      assert.equal(refused.length, 3, k.name);
      for (const r of refused) {
        assert.equal(r.error.code, "over_request_rate_limit", k.name);
        assert.equal(r.error.message, "Request rate limit reached", k.name);
      }
    } finally {
      await gw.stop();
    }
  }
});

test("global sign-out ends every session of the user", async () => {
  const { client: first, email } = await signedInClient();
  const second = client();
  const s2 = await must(second.auth.signInWithPassword({ email, password }));
  const out = await first.auth.signOut();
  assert.equal(out.error, null);
  assert.equal((await first.auth.getSession()).data.session, null);
  const renew = await client().auth.refreshSession({ refresh_token: s2.session.refresh_token });
  assert.ok(renew.error, "the other session is gone too");
  const user = await raw("/auth/v1/user", {
    headers: { Authorization: `Bearer ${s2.session.access_token}` },
  });
  assert.equal(user.status, 403);
  assert.equal(user.json.error_code, "session_not_found");
});

test("the confirmation message can be sent again; the newest link confirms", async () => {
  const c = client(strict.url);
  const email = uniqueEmail("nochmal");
  assert.equal((await c.auth.signUp({ email, password })).error, null);
  const first = linkFor(email);
  const sent = messagesTo(email).length;

  const again = await c.auth.resend({ type: "signup", email });
  assert.equal(again.error, null);
  assert.equal(messagesTo(email).length, sent + 1, "a fresh message in the outbox");
  // Files written within the same second sort in no particular order.
  const second = messagesTo(email)
    .map((m) => m.match(/https?:\/\/\S+/)[0])
    .find((l) => l !== first);
  assert.ok(second, "a new link");
  assert.equal((await fetch(first)).status, 403, "the earlier link is replaced");
  assert.equal((await fetch(second)).status, 200);
  assert.equal((await c.auth.signInWithPassword({ email, password })).error, null);
});

test("sending again answers alike for unknown and confirmed addresses and writes nothing", async () => {
  const { email: confirmed } = await confirmedSignIn(strict.url);
  for (const email of [uniqueEmail("unbekannt"), confirmed]) {
    const before = messagesTo(email).length;
    const r = await raw("/auth/v1/resend", {
      url: strict.url,
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ type: "signup", email }),
    });
    assert.equal(r.status, 200, email);
    assert.deepEqual(r.json, {}, email);
    assert.equal(messagesTo(email).length, before, email);
  }
  const badType = await client(strict.url).auth.resend({ type: "sms", phone: "+49" });
  assert.equal(badType.error.status, 400);
});

test("sending again counts against the outgoing messages per hour", async () => {
  const gw = await startGateway(["--require-email-confirmation", "--emails-per-hour", "1"]);
  try {
    const c = client(gw.url);
    const email = uniqueEmail();
    assert.equal((await c.auth.signUp({ email, password })).error, null);
    const again = await c.auth.resend({ type: "signup", email });
    assert.equal(again.error.status, 429);
    assert.match(again.error.message, /Email rate limit exceeded/);
    assert.equal(messagesTo(email).length, 1);
  } finally {
    await gw.stop();
  }
});

test("e-mail change takes effect when the link from the outbox is opened", async () => {
  const { client: c, email } = await signedInClient();
  const next = uniqueEmail("neu");
  const asked = await c.auth.updateUser({ email: next });
  assert.equal(asked.error, null);
  assert.equal(asked.data.user.email, email);
  assert.equal(asked.data.user.new_email, next);
  const link = linkFor(next);
  assert.ok(link && link.startsWith(BACKEND_URL + "/auth/v1/verify?"));
  assert.equal((await fetch(link)).status, 200);
  const user = await c.auth.getUser();
  assert.equal(user.data.user.email, next);
  assert.equal((await client().auth.signInWithPassword({ email: next, password })).error, null);

  const taken = await c.auth.updateUser({ email: (await signedInClient()).email });
  assert.ok(taken.error, "an address of another user cannot be taken");
});

test("settings and health answer for the client library", async () => {
  const settings = await raw("/auth/v1/settings");
  assert.equal(settings.status, 200);
  assert.equal(settings.json.external.email, true);
  assert.equal(settings.json.mailer_autoconfirm, true);
  assert.equal((await raw("/auth/v1/health")).status, 200);
});

test("confirmation links redirect only into the app's own origins", async () => {
  const c = client(strict.url);
  const cases = [
    { target: "tessaro://app/login", status: 303 },
    { target: "https://evil.example/phish", status: 200 },
  ];
  for (const k of cases) {
    const email = uniqueEmail("weiter");
    const { error } = await c.auth.signUp({
      email,
      password,
      options: { emailRedirectTo: k.target },
    });
    assert.equal(error, null);
    const link = linkFor(email);
    assert.ok(link.includes("redirect_to="), k.target);
    const res = await fetch(link, { redirect: "manual" });
    assert.equal(res.status, k.status, k.target);
    if (k.status === 303)
      assert.equal(res.headers.get("location"), "tessaro://app/login#type=signup");
    else assert.equal(res.headers.get("location"), null);
  }
});
