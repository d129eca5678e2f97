import { describe, expect, it, vi } from "vitest";
import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { BackendClient } from "../backend/client";
import { BackendProvider } from "../backend/backend-context";
import { SessionProvider } from "../backend/session-state";
import { renderAt } from "../test/render";
import { LoginPage } from "./LoginPage";

type AuthAnswer = { error: { message: string } | null };

function fakeAuth(
  answers: {
    signUp?: AuthAnswer | Promise<AuthAnswer>;
    signIn?: AuthAnswer;
    resend?: AuthAnswer;
    /** The session stored by an earlier start. */
    storedSession?: { user: { email: string } } | null;
  } = {},
) {
  const auth = {
    getSession: vi.fn(() =>
      Promise.resolve({ data: { session: answers.storedSession ?? null }, error: null }),
    ),
    onAuthStateChange: vi.fn(() => ({ data: { subscription: { unsubscribe: () => {} } } })),
    signUp: vi.fn(() => Promise.resolve(answers.signUp ?? { error: null })),
    signInWithPassword: vi.fn(() => Promise.resolve(answers.signIn ?? { error: null })),
    resend: vi.fn(() => Promise.resolve(answers.resend ?? { error: null })),
  };
  return { auth, client: { auth } as unknown as BackendClient };
}

function renderLogin(client: BackendClient) {
  renderAt(
    <BackendProvider client={client}>
      <SessionProvider>
        <LoginPage />
      </SessionProvider>
    </BackendProvider>,
    "/login",
  );
}

async function signIn(email: string, password: string) {
  const user = userEvent.setup();
  await user.type(screen.getByLabelText("E-Mail"), email);
  await user.type(screen.getByLabelText("Passwort"), password);
  await user.click(screen.getByRole("button", { name: "Anmelden" }));
  return user;
}

async function fillRegistration(email: string, password: string, confirmation: string) {
  const user = userEvent.setup();
  await user.click(screen.getByRole("tab", { name: "Registrieren" }));
  await user.type(screen.getByLabelText("E-Mail"), email);
  await user.type(screen.getByLabelText("Passwort"), password);
  await user.type(screen.getByLabelText("Passwort bestätigen"), confirmation);
  await user.click(screen.getByRole("button", { name: "Konto erstellen" }));
  return user;
}

describe("registration", () => {
  it.each([
    ["different passwords, both too short", "abc", "abd", "Die Passwörter stimmen nicht überein."],
    ["five characters", "abcde", "abcde", "Das Passwort muss mindestens 6 Zeichen lang sein."],
  ])("refuses %s without asking the backend", async (_, password, confirmation, message) => {
    const { auth, client } = fakeAuth();
    renderLogin(client);
    await fillRegistration("a@verein.de", password, confirmation);
    expect(screen.getByRole("alert")).toHaveTextContent(`⚠️ ${message}`);
    expect(auth.signUp).not.toHaveBeenCalled();
    expect(screen.getByLabelText("Passwort")).toHaveValue(password);
  });

  it("on success switches to sign-in with the address kept and the passwords emptied", async () => {
    const { auth, client } = fakeAuth();
    renderLogin(client);
    await fillRegistration("neu@verein.de", "geheim1", "geheim1");
    expect(auth.signUp).toHaveBeenCalledWith({ email: "neu@verein.de", password: "geheim1" });
    expect(await screen.findByRole("status")).toHaveTextContent(
      "✅ Registrierung erfolgreich! Du kannst dich jetzt anmelden.",
    );
    expect(screen.getByText("Melde dich an")).toBeInTheDocument();
    expect(screen.getByLabelText("E-Mail")).toHaveValue("neu@verein.de");
    expect(screen.getByLabelText("Passwort")).toHaveValue("");
    expect(screen.queryByLabelText("Passwort bestätigen")).toBeNull();
  });

  it("shows the translated backend refusal", async () => {
    const { client } = fakeAuth({ signUp: { error: { message: "User already registered" } } });
    renderLogin(client);
    await fillRegistration("alt@verein.de", "geheim1", "geheim1");
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Diese E-Mail-Adresse ist bereits registriert.",
    );
  });

  it("shows the busy label and disables the button while the backend works", async () => {
    let answer!: (value: AuthAnswer) => void;
    const { client } = fakeAuth({
      signUp: new Promise<AuthAnswer>((resolve) => (answer = resolve)),
    });
    renderLogin(client);
    await fillRegistration("a@verein.de", "geheim1", "geheim1");
    expect(screen.getByRole("button", { name: "Registrieren..." })).toBeDisabled();
    await act(() => Promise.resolve(answer({ error: null })));
    expect(screen.getByRole("button", { name: "Anmelden" })).toBeEnabled();
  });
});

describe("sign-in", () => {
  it("goes to the dashboard on success", async () => {
    const { auth, client } = fakeAuth();
    renderLogin(client);
    await signIn("a@verein.de", "geheim1");
    expect(auth.signInWithPassword).toHaveBeenCalledWith({
      email: "a@verein.de",
      password: "geheim1",
    });
    await waitFor(() => expect(screen.getByTestId("path")).toHaveTextContent("/dashboard"));
  });

  it("shows wrong credentials, and switching modes clears the error but keeps the address", async () => {
    const { client } = fakeAuth({ signIn: { error: { message: "Invalid login credentials" } } });
    renderLogin(client);
    const user = await signIn("a@verein.de", "falsch!");
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "⚠️ E-Mail oder Passwort ist falsch.",
    );
    // Only an unconfirmed address gets the offer to send the confirmation again.
    expect(screen.queryByRole("button", { name: "Bestätigungs-E-Mail erneut senden" })).toBeNull();
    expect(screen.getByTestId("path")).toHaveTextContent("/login");
    await user.click(screen.getByRole("tab", { name: "Registrieren" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByLabelText("E-Mail")).toHaveValue("a@verein.de");
    expect(screen.getByText("Neues Konto erstellen")).toBeInTheDocument();
  });

  it.each([
    ["sent", { error: null }, "status", "✅ Bestätigungs-E-Mail wurde erneut gesendet."],
    [
      "refused",
      { error: { message: "Email rate limit exceeded" } },
      "alert",
      "⚠️ Zu viele Versuche. Bitte warte einen Moment.",
    ],
  ] as const)(
    "offers to send the confirmation again for an unconfirmed address (%s)",
    async (_, resendAnswer, role, shown) => {
      const { auth, client } = fakeAuth({
        signIn: { error: { message: "Email not confirmed" } },
        resend: resendAnswer,
      });
      renderLogin(client);
      expect(
        screen.queryByRole("button", { name: "Bestätigungs-E-Mail erneut senden" }),
      ).toBeNull();
      const user = await signIn("neu@verein.de", "geheim1");
      expect(await screen.findByRole("alert")).toHaveTextContent(
        "⚠️ E-Mail-Adresse wurde noch nicht bestätigt.",
      );
      await user.click(screen.getByRole("button", { name: "Bestätigungs-E-Mail erneut senden" }));
      expect(auth.resend).toHaveBeenCalledWith({ type: "signup", email: "neu@verein.de" });
      expect(await screen.findByRole(role)).toHaveTextContent(shown);
    },
  );
});

describe("a session stored by an earlier start", () => {
  it("is named above the form with the way on to the office", async () => {
    const { auth, client } = fakeAuth({ storedSession: { user: { email: "kasse@verein.de" } } });
    renderLogin(client);
    expect(await screen.findByText(/Angemeldet als/)).toHaveTextContent(
      "Angemeldet als kasse@verein.de",
    );
    // The form stays: another account may sign in here.
    expect(screen.getByRole("button", { name: "Anmelden" })).toBeInTheDocument();
    await userEvent.setup().click(screen.getByRole("link", { name: "Weiter zum Büro →" }));
    expect(screen.getByTestId("path")).toHaveTextContent("/dashboard");
    expect(auth.signInWithPassword).not.toHaveBeenCalled();
  });

  it("is not there when nobody is signed in", async () => {
    const { auth, client } = fakeAuth();
    renderLogin(client);
    await waitFor(() => expect(auth.getSession).toHaveBeenCalled());
    await act(async () => {});
    expect(screen.queryByText(/Angemeldet als/)).toBeNull();
    expect(screen.queryByRole("link", { name: "Weiter zum Büro →" })).toBeNull();
  });
});

describe("too many sign-in attempts", () => {
  it.each([
    [
      "For security purposes, you can only request this after 287 seconds.",
      "Bitte warte 5 Minuten.",
    ],
    ["For security purposes, you can only request this after 42 seconds.", "Bitte warte 1 Minute."],
    ["Request rate limit reached", "Bitte warte einen Moment."],
  ])("%j tells the wait", async (message, wait) => {
    const { client } = fakeAuth({ signIn: { error: { message } } });
    renderLogin(client);
    await signIn("a@verein.de", "geheim1");
    expect(await screen.findByRole("alert")).toHaveTextContent(`⚠️ Zu viele Versuche. ${wait}`);
    expect(screen.getByTestId("path")).toHaveTextContent("/login");
  });
});
