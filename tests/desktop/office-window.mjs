// The way into the office in the real window, as the window tests take it: through the
// sign-in screen, as a user would, rather than by planting a session in the page.

/** The demo organization's user that the window launcher seeded. */
const demoAccount = () => ({
  email: process.env.TESSARO_DEMO_EMAIL,
  password: process.env.TESSARO_DEMO_PASSWORD,
});

/** Fills in the sign-in form and sends it; where that leads is the caller's to wait for. */
export async function submitSignIn(session, { email, password }) {
  await session.type("#login-email", email);
  await session.type("#login-password", password);
  await session.click(".login-form__submit");
}

/**
 * Signs `account` (the demo user unless given) in from the sign-in screen and waits for the
 * dashboard. `forgetSession` first drops the session the page has stored, so the sign-in
 * screen is met signed out rather than with its notice of who is still signed in.
 */
export async function signInInWindow(
  session,
  { account = demoAccount(), forgetSession = false } = {},
) {
  await session.waitFor(`return document.readyState === 'complete'`, "the UI");
  const forget = forgetSession ? "localStorage.clear();" : "";
  await session.run(`${forget} location.href = '/login'; return true;`);
  await session.waitFor(`return !!document.querySelector('#login-email')`, "the sign-in screen");
  await submitSignIn(session, account);
  // Room to spare: some tests sign in right after the program has come up.
  await session.waitFor(`return location.pathname === '/dashboard'`, "the office", 30000);
}

/** Signs in as signInInWindow does, then loads the office screen at `path` ("/members", …). */
export async function openOfficeInWindow(session, path, options) {
  await signInInWindow(session, options);
  await session.run(`location.href = ${JSON.stringify(path)}; return true;`);
}
