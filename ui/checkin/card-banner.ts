import type { Result } from "../backend/result";
import type { ToggleResult } from "./types";

/** The feedback line of the card reader; failures carry the reason beside the card. */
export type CardBanner =
  | { action: "in" | "out" | "info"; name: string; offline?: boolean }
  | { action: "failure"; name: string; reason: string }
  | { action: "unreadable" };

/** A card lay on the reader but gave no member number. */
export const UNREADABLE_CARD: CardBanner = { action: "unreadable" };

export const UNKNOWN_REASON = "Unbekannter Fehler";

const REASONS: Record<string, string> = {
  member_not_found: "Mitglied nicht gefunden",
  event_not_found: "Event nicht gefunden",
};

export function failureReason(error: unknown): string {
  if (typeof error !== "string" || error === "") return UNKNOWN_REASON;
  return REASONS[error] ?? error;
}

/** The banner for a card toggle: the request's own failure, the server's refusal, or its action. */
export function bannerForToggle(
  memberNumber: string,
  outcome: Result<ToggleResult | null>,
): CardBanner {
  const card = `Karte ${memberNumber}`;
  if (!outcome.ok) return { action: "failure", name: card, reason: outcome.message };
  const result = outcome.data;
  if (result?.success !== true)
    return { action: "failure", name: card, reason: failureReason(result?.error) };
  return { action: result.action === "out" ? "out" : "in", name: personName(result) };
}

export function personName(result: Pick<ToggleResult, "first_name" | "last_name">): string {
  return `${result.first_name ?? ""} ${result.last_name ?? ""}`;
}

/** The text of the banner as the screen shows it. */
export function bannerText(banner: CardBanner): string {
  switch (banner.action) {
    case "failure":
      return `⚠️ ${banner.name}`;
    case "in":
      return banner.offline
        ? `✅ Eingecheckt (offline): ${banner.name}`
        : `📡 ✅ Eingecheckt: ${banner.name}`;
    case "info":
      return `ℹ️ ${banner.name}`;
    case "out":
      return banner.offline
        ? `↩️ Ausgecheckt (offline): ${banner.name}`
        : `📡 ↩️ Ausgecheckt: ${banner.name}`;
    case "unreadable":
      return "⚠️ Karte nicht lesbar";
  }
}
