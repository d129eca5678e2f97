// Roles and invitations in the words the program shows.
import type { ColleagueRole, InvitationAnswer } from "../../backend/database";
import { formatBerlinDate, formatBerlinDateTime } from "../../shared/dates";

export const ROLE_NAMES: Readonly<Record<ColleagueRole, string>> = {
  board: "Vorstand",
  office: "Büro",
};

export const ROLE_CHOICES: readonly ColleagueRole[] = ["board", "office"];

export const roleName = (role: ColleagueRole | null | undefined): string =>
  role ? ROLE_NAMES[role] : "";

export const isBoard = (role: ColleagueRole | null | undefined): boolean => role === "board";

type InvitationRefusal = NonNullable<Extract<InvitationAnswer, { error: string }>["error"]>;

const INVITATION_REFUSALS: Readonly<Record<InvitationRefusal, string>> = {
  invalid:
    "Diesen Einladungscode gibt es nicht. Bitte prüfe die Eingabe – vielleicht wurde die Einladung auch zurückgezogen.",
  used: "Dieser Einladungscode wurde bereits verwendet. Bitte den Vorstand um eine neue Einladung.",
  expired:
    "Dieser Einladungscode ist abgelaufen (Einladungen gelten 7 Tage). Bitte den Vorstand um eine neue Einladung.",
  wrong_email:
    "Diese Einladung gilt für eine andere E-Mail-Adresse. Melde dich mit der eingeladenen Adresse an.",
  has_organization:
    "Dein Konto gehört bereits zu einer Organisation. Eine zweite Einladung kann es nicht annehmen.",
  too_many_attempts: "Zu viele falsche Codes. Bitte warte eine Minute und versuche es erneut.",
};

export const invitationRefusal = (error: InvitationRefusal): string =>
  INVITATION_REFUSALS[error] ?? INVITATION_REFUSALS.invalid;

/** What to check before sending a typed code: 12 letters and digits, dashes and blanks aside. */
export function invitationCodeProblem(code: string): string | null {
  const plain = code.replace(/[\s-]/g, "");
  if (plain === "") return "Bitte gib den Einladungscode ein.";
  if (!/^[0-9A-Za-z]{12}$/.test(plain)) {
    return "Der Einladungscode hat 12 Zeichen, z. B. ABCD-EFGH-JKLM.";
  }
  return null;
}

export const EMAIL_PATTERN = /^[^@\s]+@[^@\s]+\.[^@\s]+$/;

export function invitationProblem(email: string): string | null {
  if (email.trim() === "") return "Bitte gib die E-Mail-Adresse ein.";
  if (!EMAIL_PATTERN.test(email.trim())) return "Bitte gib eine gültige E-Mail-Adresse ein.";
  return null;
}

/** An invitation that is neither used nor expired can still be accepted. */
export function invitationState(
  invitation: { accepted_at: string | null; expires_at: string },
  now: Date = new Date(),
): "open" | "expired" | "accepted" {
  if (invitation.accepted_at) return "accepted";
  return new Date(invitation.expires_at).getTime() <= now.getTime() ? "expired" : "open";
}

export function removalQuestion(name: string): string {
  return `Möchtest du "${name}" wirklich aus der Organisation entfernen? Der Zugang endet sofort.`;
}

export const lastSignIn = (at: string | null): string =>
  at ? formatBerlinDateTime(at) : "noch nie";

export const memberSince = (at: string): string => formatBerlinDate(at);
