export const SUCCESS_MESSAGE_MS = 3_000;

/** Where the office begins: a sign-in leads there, and so does a stored session. */
export const OFFICE_START_ROUTE = "/dashboard";

/** Why a registration is refused before the backend is asked; the mismatch is told first. */
export function registrationProblem(password: string, confirmation: string): string | null {
  if (password !== confirmation) return "Die Passwörter stimmen nicht überein.";
  if (password.length < 6) return "Das Passwort muss mindestens 6 Zeichen lang sein.";
  return null;
}
